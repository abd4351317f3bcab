/*
 * Drives a real MainWindow against a stub engine that records its calls as text events, then
 * checks which events came, in what order, and the state of the Win32 windows. The fixture resets
 * the stub before and after each test, so events and settings do not carry over. Frames arrive as
 * posted messages: a test that expects one has to pump messages first, and stub settings that
 * affect start-up have to be made before OpenWindow.
 */
#include "host/win32/main_window.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/win32/test_support.h"

namespace oskelu::host {
namespace {

using testing::ClientRect;
using testing::PumpUntil;
using testing::StubEvents;
using testing::StubEventsStartingWith;

EngineProject TestProject() {
  EngineProject project = EngineProject::ForDataFolder(L"data");
  // One argument with a space and one outside ASCII, so both splitting and encoding mistakes would
  // show in the log.
  project.entryArguments = {"with space", "\xc3\xa9"};
  return project;
}

bool HasEvent(const std::string& prefix) { return !StubEventsStartingWith(prefix).empty(); }

// Gives the position of the first equal event, or the number of events if there is none. In a
// "less than" check, an absent event on the left therefore fails, but an absent one on the right
// passes and needs a check of its own.
size_t IndexOf(const std::string& event) {
  std::vector<std::string> events = StubEvents();
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == event) return i;
  }
  return events.size();
}

// Collects what is written to standard error while it lives.
class StderrCapture {
 public:
  // Points descriptor 2 at a temporary file and keeps a duplicate of the old target. The flush
  // comes first so that text buffered earlier still goes to the old target.
  StderrCapture() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number argument this call also creates the file, so the open below needs no
    // create flag.
    GetTempFileNameW(folder, L"err", 0, path_);
    std::fflush(stderr);
    saved_ = _dup(2);
    // Binary mode keeps a line end as a single "\n" in the file, which the expected text relies
    // on.
    int file = _wopen(path_, _O_WRONLY | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(file, 2);
    _close(file);
  }
  // Must be called once, as it is what puts standard error back. It flushes before switching, so
  // buffered text still lands in the file, and closes the reader before deleting the file.
  std::string Finish() {
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    std::ifstream in(std::filesystem::path(path_), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    DeleteFileW(path_);
    return text.str();
  }

 private:
  wchar_t path_[MAX_PATH];
  int saved_ = -1;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { OskStubReset(); }
  void TearDown() override { OskStubReset(); }

  HWND ViewOf(MainWindow& window) { return window.GetContent(); }
};

TEST_F(MainWindowTest, StartsTheEngineWithTheProjectAndAViewOfTheClientSize) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));

  EXPECT_EQ(StubEventsStartingWith("engine-create"),
            std::vector<std::string>{"engine-create assets=data\\assets icu=data\\icudtl.dat "
                                     "app=data\\app.so entry-point= arguments=2"});
  // The stub logs the bytes in hex. The 20 in the middle of the first argument is its space, so
  // the argument arrived whole; c3a9 is one character in two UTF-8 bytes.
  EXPECT_EQ(StubEventsStartingWith("argument"),
            (std::vector<std::string>{"argument 0 hex=77697468207370616365",
                                      "argument 1 hex=c3a9"}));
  RECT client = window.ClientArea();
  EXPECT_EQ(StubEventsStartingWith("controller-create"),
            std::vector<std::string>{"controller-create width=" + std::to_string(client.right) +
                                     " height=" + std::to_string(client.bottom)});
}

TEST_F(MainWindowTest, RegistersTheNinePluginsInOrder) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));

  std::vector<std::string> registrations;
  for (const std::string& event : StubEvents()) {
    // Both kinds of event go into one list, so the check also covers that each plug-in opens its
    // channel before the next registrar is asked for.
    if (event.rfind("registrar ", 0) == 0 || event.rfind("channel ", 0) == 0) {
      registrations.push_back(event);
    }
  }
  const std::vector<std::string> expected = {
      "registrar DnssdPlugin",            "channel DnssdPlugin oskelu/dnssd",
      "registrar CloudFirestorePlugin",   "channel CloudFirestorePlugin oskelu/cloud_firestore",
      "registrar CloudAuthPlugin",        "channel CloudAuthPlugin oskelu/cloud_auth",
      "registrar CloudCorePlugin",        "channel CloudCorePlugin oskelu/cloud_core",
      "registrar SecureStoragePlugin",    "channel SecureStoragePlugin oskelu/secure_storage",
      "registrar MediaEnginePlugin",      "channel MediaEnginePlugin oskelu/media_engine",
      "registrar VideoOutputPlugin",      "channel VideoOutputPlugin oskelu/video_output",
      "registrar ScreenBrightnessPlugin", "channel ScreenBrightnessPlugin oskelu/screen_brightness",
      "registrar UrlLauncherPlugin",      "channel UrlLauncherPlugin oskelu/url_launcher",
  };
  EXPECT_EQ(registrations, expected);
  // The view (and with it the application) exists before the plug-ins.
  EXPECT_LT(IndexOf("controller-create width=" + std::to_string(window.ClientArea().right) +
                    " height=" + std::to_string(window.ClientArea().bottom)),
            IndexOf("registrar DnssdPlugin"));
}

TEST_F(MainWindowTest, ViewBecomesTheContentAndFillsTheClientArea) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  HWND view = ViewOf(window);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetParent(view), window.GetHandle());
  RECT child = ClientRect(view);
  RECT area = window.ClientArea();
  EXPECT_TRUE(EqualRect(&child, &area));
}

TEST_F(MainWindowTest, ShownOnlyAfterTheFirstFrame) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  // OpenWindow has succeeded, but no messages have been pumped yet, so no frame can have run the
  // callback.
  EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
  // The callback is set before the redraw is forced, so a frame follows it.
  EXPECT_LT(IndexOf("set-next-frame-callback"), IndexOf("force-redraw"));
  // Proves that the redraw event exists at all; the comparison above would also hold without it.
  EXPECT_LT(IndexOf("force-redraw"), StubEvents().size());

  ASSERT_TRUE(PumpUntil([] { return HasEvent("first-frame-callback"); }));
  EXPECT_EQ(StubEventsStartingWith("first-frame-callback"),
            std::vector<std::string>{"first-frame-callback visible-before=0 visible-after=1"});
  EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
  EXPECT_FALSE(IsIconic(window.GetHandle()));
}

TEST_F(MainWindowTest, FailedViewIsReportedAndTheWindowNeverShows) {
  // Has to come before OpenWindow, because the view is created while the window is being created.
  OskStubSetFailViewCreation(TRUE);
  MainWindow window(TestProject());
  // Capturing starts before OpenWindow, since the message is written during that call.
  StderrCapture capture;
  const bool opened = window.OpenWindow(L"Oskelu", {10, 10}, {640, 480});
  const std::string errors = capture.Finish();

  EXPECT_FALSE(opened);
  EXPECT_EQ(errors, "Failed to create view controller.\n");
  EXPECT_FALSE(HasEvent("registrar"));
  EXPECT_FALSE(HasEvent("set-next-frame-callback"));
  // The condition is never true, so this pumps for the whole 200 ms and gives a stray frame the
  // chance to show the window.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
}

TEST_F(MainWindowTest, FontChangeReloadsTheEngineFonts) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  EXPECT_FALSE(HasEvent("reload-system-fonts"));
  SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(StubEventsStartingWith("reload-system-fonts").size(), 1u);
}

TEST_F(MainWindowTest, MessagesTheEngineHandlesGoNoFurther) {
  // The results 77 and 5 come back from SendMessageW below, which shows that the engine's answer
  // is returned unchanged.
  OskStubHandleMessage(WM_SIZE, 77);
  OskStubHandleMessage(WM_FONTCHANGE, 5);
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  HWND view = ViewOf(window);
  // Shrinks the view to 3 by 3. If WM_SIZE got past the engine, the base window would fit the view
  // to the client area again; a width still at 3 shows that it did not.
  MoveWindow(view, 0, 0, 3, 3, FALSE);

  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED, 0), 77);
  EXPECT_EQ(ClientRect(view).right, 3);
  EXPECT_EQ(SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0), 5);
  EXPECT_FALSE(HasEvent("reload-system-fonts"));

  // Messages the engine leaves alone still reach the window's own handling.
  SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  window.ShowNow();
  // Puts the focus on the top-level window itself, so that the next WM_ACTIVATE has to move it to
  // the view.
  SetFocus(window.GetHandle());
  SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), view);
}

TEST_F(MainWindowTest, ClosingEndsTheEngineAndTheLoop) {
  MainWindow window(TestProject());
  ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  window.SetQuitWhenClosed(true);
  HWND view = ViewOf(window);
  // SendMessageW returns only after the message is handled, so the checks below can follow without
  // pumping.
  SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);

  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(StubEventsStartingWith("controller-destroy").size(), 1u);
  EXPECT_EQ(StubEventsStartingWith("engine-destroy").size(), 1u);
  MSG message;
  // Taking WM_QUIT out of the queue also keeps it from ending the message loop of a later test on
  // this thread.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
  // The class stays until the object itself is gone.
  EXPECT_TRUE(Win32Window::ClassRegistered());
}

TEST_F(MainWindowTest, DestroyingAnOpenWindowReleasesEverything) {
  // The count is compared with its value before the test, not with a fixed number.
  const int before = Win32Window::ActiveWindowCount();
  HWND handle = nullptr;
  HWND view = nullptr;
  {
    MainWindow window(TestProject());
    ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
    // The handles are copied out because the window object is gone by the time they are checked.
    handle = window.GetHandle();
    view = ViewOf(window);
  }
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(StubEventsStartingWith("engine-destroy").size(), 1u);
  EXPECT_EQ(Win32Window::ActiveWindowCount(), before);
  EXPECT_FALSE(Win32Window::ClassRegistered());
}

TEST_F(MainWindowTest, AFirstFrameAfterTheWindowIsGoneIsHarmless) {
  {
    MainWindow window(TestProject());
    // Nothing is pumped inside the block, so the forced frame is still pending when the window
    // ends.
    ASSERT_TRUE(window.OpenWindow(L"Oskelu", {10, 10}, {640, 480}));
  }
  // The posted frames of the ended view are dropped.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  // The callback holds a plain pointer to the window, so running it now would reach a destroyed
  // object.
  EXPECT_FALSE(HasEvent("first-frame-callback"));
}

}  // namespace
}  // namespace oskelu::host
