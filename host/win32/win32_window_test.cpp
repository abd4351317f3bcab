/*
 * Drives real native windows through Win32Window and checks what reaches the system and what state
 * is left behind. The fixture listens in two places: a CBT hook on the test thread notes the
 * creation values, and a replaced attribute setter notes the title bar calls. Both are plain
 * callbacks with no context argument, so they write to file-level vectors that SetUp empties
 * before each test. Messages are mostly sent rather than posted, so their effects are complete
 * when the next line checks them.
 */
#include "host/win32/win32_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/win32/resources/resource.h"
#include "host/win32/test_support.h"

namespace oskelu::host {
namespace {

using testing::ClientRect;
using testing::PumpUntil;
using testing::ScopedUserRegistryValue;
using testing::WindowRect;

constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class TestWindow : public Win32Window {
 public:
  // The answer OnWindowCreated gives; a test sets it to false before opening to play a subclass
  // that refuses.
  bool createdAnswer = true;
  int created = 0;
  int destroyed = 0;

 protected:
  bool OnWindowCreated() override {
    ++created;
    return createdAnswer;
  }
  void OnWindowDestroyed() override { ++destroyed; }
};

// What the program passed to the system when it created a top-level window.
struct Creation {
  int x, y, width, height;
  LONG style;
  std::wstring title;
};
std::vector<Creation> creations;

// Runs inside CreateWindowExW, before the window gets its first message, so it sees the requested
// values rather than the later placement. A null parent keeps child and message-only windows out.
// It must pass the call on: a nonzero result for HCBT_CREATEWND would stop the window from being
// created.
LRESULT CALLBACK RecordCreation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    // The class may be given as an atom, a small number in place of a pointer. The high word is
    // tested first because building a string from an atom would read an invalid address.
    if (!create->hwndParent && create->lpszClass &&
        HIWORD(reinterpret_cast<ULONG_PTR>(create->lpszClass)) &&
        std::wstring(create->lpszClass) == Win32Window::kClassName) {
      // The title is copied into a std::wstring, since the creation structure is only valid during
      // the hook call.
      creations.push_back({create->x, create->y, create->cx, create->cy, create->style,
                           create->lpszName ? create->lpszName : L""});
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
std::vector<AttributeCall> attributeCalls;

HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  // The value is read out now because the pointer belongs to the caller and may not outlive the
  // call.
  attributeCalls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  return S_OK;
}

// Makes a child that starts under the message-only parent at 1 by 1, so a test can tell that
// AttachContent both reparented and resized it.
HWND MakeContent() {
  return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, HWND_MESSAGE,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OskStubReset();
    creations.clear();
    attributeCalls.clear();
    // A null module is allowed here because the hook covers one thread of this process.
    hook_ = SetWindowsHookExW(WH_CBT, &RecordCreation, nullptr, GetCurrentThreadId());
    previousSetter_ = Win32Window::SetWindowAttributeHook(&RecordAttribute);
    theme_ = std::make_unique<ScopedUserRegistryValue>(kPersonalize, L"AppsUseLightTheme");
    // Starts from an absent theme value, so the user's own setting cannot decide a result.
    theme_->Remove();
  }
  // Windows local to a test body are already destroyed here, so both recorders stay in place for
  // their whole life.
  void TearDown() override {
    theme_.reset();
    Win32Window::SetWindowAttributeHook(previousSetter_);
    UnhookWindowsHookEx(hook_);
    OskStubReset();
  }

  std::unique_ptr<ScopedUserRegistryValue> theme_;

 private:
  HHOOK hook_ = nullptr;
  Win32Window::SetWindowAttributeFunction previousSetter_ = nullptr;
};

// Only the position and size in expected are compared; the title and style are checked against
// constants in the test.
struct DpiCase {
  UINT dpi;
  Creation expected;
};

class Win32WindowDpiTest : public Win32WindowTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(Win32WindowDpiTest, ScalesOriginAndSizeToTheMonitor) {
  OskStubSetMonitorDpi(GetParam().dpi);
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {1280, 720}));

  // Creation is synchronous, so the record exists once OpenWindow returns. The count is asserted
  // before indexing, and also shows that just one top-level window of this class was made.
  ASSERT_EQ(creations.size(), 1u);
  const Creation& made = creations[0];
  const Creation& expected = GetParam().expected;
  EXPECT_EQ(made.x, expected.x);
  EXPECT_EQ(made.y, expected.y);
  EXPECT_EQ(made.width, expected.width);
  EXPECT_EQ(made.height, expected.height);
  EXPECT_EQ(made.title, L"Oskelu");
  // Overlapped, created hidden.
  EXPECT_EQ(made.style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
  RECT placed = WindowRect(window.GetHandle());
  EXPECT_EQ(placed.left, expected.x);
  EXPECT_EQ(placed.top, expected.y);
}

// The scale is dpi / 96. At 120 it is 1.25, so 10 becomes 12.5 and is cut to 12, while 1280 by 720
// becomes 1600 by 900. At 168 it is 1.75, and 17.5 is cut to 17.
INSTANTIATE_TEST_SUITE_P(Table, Win32WindowDpiTest,
                         ::testing::Values(DpiCase{96, {10, 10, 1280, 720, 0, L""}},
                                           DpiCase{120, {12, 12, 1600, 900, 0, L""}},
                                           DpiCase{144, {15, 15, 1920, 1080, 0, L""}},
                                           DpiCase{168, {17, 17, 2240, 1260, 0, L""}}),
                         [](const auto& info) { return "dpi" + std::to_string(info.param.dpi); });

TEST_F(Win32WindowTest, ScalingTruncatesTowardZero) {
  OskStubSetMonitorDpi(120);  // 1.25
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {3, 5}, {301, 199}));
  ASSERT_EQ(creations.size(), 1u);
  // Rounding to nearest would give 4 for x and 249 for the height, and rounding up would give 7
  // for y and 377 for the width, so the four values together pin down truncation.
  EXPECT_EQ(creations[0].x, 3);        // 3.75
  EXPECT_EQ(creations[0].y, 6);        // 6.25
  EXPECT_EQ(creations[0].width, 376);  // 376.25
  EXPECT_EQ(creations[0].height, 248); // 248.75
}

TEST_F(Win32WindowTest, RegistersTheClassOnceWithTheProgramIcon) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
  EXPECT_TRUE(Win32Window::ClassRegistered());

  // The size member comes first and must be filled in before the query; the remaining members
  // start at zero.
  WNDCLASSEXW info{sizeof(info)};
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.cbClsExtra, 0);
  EXPECT_EQ(info.cbWndExtra, 0);
  EXPECT_EQ(info.hbrBackground, nullptr);
  EXPECT_EQ(info.lpszMenuName, nullptr);
  EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  // Without this check a missing icon resource would make both handles null and the comparison
  // below would pass. LoadIconW returns the same shared handle for the same resource, so handles
  // can be compared.
  ASSERT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON)), nullptr);
  EXPECT_EQ(info.hIcon, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON)));
}

TEST_F(Win32WindowTest, OpenWindowAnswersWhatOnWindowCreatedAnswers) {
  TestWindow window;
  window.createdAnswer = false;
  EXPECT_FALSE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
  // One call shows that the native window was made and the refusal came from the override, not
  // from a failed creation.
  EXPECT_EQ(window.created, 1);
}

TEST_F(Win32WindowTest, OpeningAgainClosesTheEarlierWindow) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"first", {10, 10}, {320, 240}));
  // Kept aside because GetHandle reports the second window after the next call.
  HWND first = window.GetHandle();
  ASSERT_TRUE(window.OpenWindow(L"second", {10, 10}, {320, 240}));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(window.GetHandle()));
  EXPECT_NE(window.GetHandle(), first);
}

TEST_F(Win32WindowTest, ClassLivesUntilTheLastWindowObjectIsGone) {
  const int before = Win32Window::ActiveWindowCount();
  auto window = std::make_unique<TestWindow>();
  EXPECT_EQ(Win32Window::ActiveWindowCount(), before + 1);
  ASSERT_TRUE(window->OpenWindow(L"t", {10, 10}, {320, 240}));
  HWND handle = window->GetHandle();

  // The user closes the window: the object stays, and so does the class.
  const int destroyedBefore = window->destroyed;
  // Destroys the native window behind the object's back. The object has to notice through its
  // messages, drop its handle and report the loss once; the count was taken after opening, so
  // calls made before this point do not matter.
  DestroyWindow(handle);
  EXPECT_EQ(window->GetHandle(), nullptr);
  EXPECT_EQ(window->destroyed, destroyedBefore + 1);
  WNDCLASSEXW info{sizeof(info)};
  EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info));

  // With the last object gone the class must go too, in the object's own bookkeeping and in the
  // system's.
  window.reset();
  EXPECT_EQ(Win32Window::ActiveWindowCount(), before);
  EXPECT_FALSE(Win32Window::ClassRegistered());
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info));
}

TEST_F(Win32WindowTest, DestroyingTheObjectClosesItsWindow) {
  HWND handle = nullptr;
  {
    TestWindow window;
    ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
    // Copied out because the object no longer exists when the handle is checked.
    handle = window.GetHandle();
  }
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(Win32Window::ClassRegistered());
}

class QuitWhenClosedTest : public Win32WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitWhenClosedTest, ClosingPostsQuitWithCodeZeroOnlyWhenAsked) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
  window.SetQuitWhenClosed(GetParam());
  // Default handling of WM_CLOSE destroys the window, and that destruction is what may post the
  // quit message.
  SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);

  MSG message;
  // The filter looks at WM_QUIT alone, and PM_REMOVE takes it out so that it cannot end a message
  // loop in a later test. The message is filled in only when one was found, hence the guard below.
  const bool quit = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  EXPECT_EQ(quit, GetParam());
  if (quit) {
    EXPECT_EQ(message.wParam, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Flag, QuitWhenClosedTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "quitWhenClosed" : "keepRunning");
});

TEST_F(Win32WindowTest, ContentFillsTheClientAreaAndFollowsEveryResize) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {400, 300}));
  HWND content = MakeContent();
  window.AttachContent(content);
  EXPECT_EQ(GetParent(content), window.GetHandle());
  RECT attached = ClientRect(content);
  RECT area = window.ClientArea();
  EXPECT_TRUE(EqualRect(&attached, &area));

  SetWindowPos(window.GetHandle(), nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  RECT client = window.ClientArea();
  RECT child = ClientRect(content);
  // The outer width was 400 before, so a client area wider than that proves the resize happened
  // and the comparison below is not between two old sizes.
  EXPECT_GT(client.right, 400);
  EXPECT_TRUE(EqualRect(&child, &client));

  // A size message alone refits the child, wherever it was moved.
  MoveWindow(content, 5, 5, 1, 1, FALSE);
  SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  RECT placed{};
  GetWindowRect(content, &placed);
  // Turns both corners from screen to parent client coordinates. A client rectangle starts at 0,0
  // wherever the child stands, so only this form shows that the child moved back from 5,5.
  MapWindowPoints(nullptr, window.GetHandle(), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_TRUE(EqualRect(&placed, &client));
}

class ActivateTest : public Win32WindowTest, public ::testing::WithParamInterface<WORD> {};

TEST_P(ActivateTest, EveryActivationMessageFocusesTheContent) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {400, 300}));
  HWND content = MakeContent();
  window.AttachContent(content);
  window.ShowNow();
  // AttachContent has already focused the content, so focus is moved away first; otherwise the
  // check after the message would pass without it.
  SetFocus(window.GetHandle());
  ASSERT_EQ(GetFocus(), window.GetHandle());

  SendMessageW(window.GetHandle(), WM_ACTIVATE, GetParam(), 0);
  EXPECT_EQ(GetFocus(), content);
}

// WA_INACTIVE is included on purpose: the content is expected to take the focus even on a
// deactivation message.
INSTANTIATE_TEST_SUITE_P(States, ActivateTest, ::testing::Values(WA_ACTIVE, WA_CLICKACTIVE, WA_INACTIVE),
                         [](const auto& info) {
                           switch (info.param) {
                             case WA_ACTIVE: return std::string("active");
                             case WA_CLICKACTIVE: return std::string("clickActive");
                             default: return std::string("inactive");
                           }
                         });

TEST_F(Win32WindowTest, AttachingContentGivesItTheFocus) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {400, 300}));
  window.ShowNow();
  SetFocus(window.GetHandle());
  HWND content = MakeContent();
  window.AttachContent(content);
  EXPECT_EQ(GetFocus(), content);
  EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
}

TEST_F(Win32WindowTest, DpiChangeTakesTheSuggestedRectangle) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {400, 300}));
  // The suggested rectangle is in screen coordinates and covers the outer window, here from
  // 100,120 to 740,600.
  RECT suggested{100, 120, 100 + 640, 120 + 480};
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  RECT placed = WindowRect(window.GetHandle());
  EXPECT_TRUE(EqualRect(&placed, &suggested));
  // Applying the rectangle must not show a window that is still hidden.
  EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
}

TEST_F(Win32WindowTest, OtherMessagesGetDefaultProcessing) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"before", {10, 10}, {400, 300}));
  // The title is set and read through window messages, so it changes only if HandleMessage passes
  // those it does not handle to the default procedure.
  SetWindowTextW(window.GetHandle(), L"after");
  wchar_t title[16] = {};
  GetWindowTextW(window.GetHandle(), title, 16);
  EXPECT_STREQ(title, L"after");
}

// The title bar follows "AppsUseLightTheme": 0 means dark.
struct ThemeCase {
  const char* name;
  // kText stores the text "0" under the same name, to show that the type of the value counts and
  // not just its content.
  enum { kAbsent, kDword, kText } kind;
  DWORD value;
  // When false, the setter must not be called at all and dark is not looked at.
  bool called;
  BOOL dark;
};

class ThemeTest : public Win32WindowTest, public ::testing::WithParamInterface<ThemeCase> {
 protected:
  // kAbsent needs no branch, since SetUp has already removed the value.
  void SetTheme() {
    if (GetParam().kind == ThemeCase::kDword) theme_->SetDword(GetParam().value);
    if (GetParam().kind == ThemeCase::kText) theme_->SetText(L"0");
  }
  void ExpectCall(HWND window) {
    if (!GetParam().called) {
      EXPECT_TRUE(attributeCalls.empty());
      return;
    }
    // Stops this helper before it indexes an empty vector.
    ASSERT_EQ(attributeCalls.size(), 1u);
    EXPECT_EQ(attributeCalls[0].window, window);
    EXPECT_EQ(attributeCalls[0].attribute, 20u);
    EXPECT_EQ(attributeCalls[0].value, GetParam().dark);
    EXPECT_EQ(attributeCalls[0].size, 4u);
  }
};

TEST_P(ThemeTest, AppliedAtCreation) {
  SetTheme();
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
  ExpectCall(window.GetHandle());
}

TEST_P(ThemeTest, AppliedAgainWhenColourisationChanges) {
  TestWindow window;
  ASSERT_TRUE(window.OpenWindow(L"t", {10, 10}, {320, 240}));
  // Opening may already have called the setter, so the record is emptied to leave just the call
  // caused by the message.
  attributeCalls.clear();
  SetTheme();
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  ExpectCall(window.GetHandle());
}

// Only 0 means dark; 1 and 2 both give a call with FALSE. An absent or wrongly typed value leaves
// the title bar untouched.
INSTANTIATE_TEST_SUITE_P(Values, ThemeTest,
                         ::testing::Values(ThemeCase{"absent", ThemeCase::kAbsent, 0, false, FALSE},
                                           ThemeCase{"dark", ThemeCase::kDword, 0, true, TRUE},
                                           ThemeCase{"light", ThemeCase::kDword, 1, true, FALSE},
                                           ThemeCase{"other_number", ThemeCase::kDword, 2, true, FALSE},
                                           ThemeCase{"wrong_type", ThemeCase::kText, 0, false, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskelu::host
