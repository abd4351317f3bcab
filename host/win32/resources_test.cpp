// Reads the resources back from the program file.
#include <windows.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32/resources/resource.h"
#include "oskelu_version.h"

namespace oskelu::host {
namespace {

// Looks in the test binary's own folder rather than the working directory, so the result does not
// depend on where the test is started: a test at C:\out\tests.exe reads C:\out\oskelu.exe.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\oskelu.exe";
}

// Maps the program anew for each test. It is loaded as data, so none of its code runs and its
// imports are not resolved.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program_, nullptr);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when the assertion in SetUp failed, so the handle can still
    // be null here.
    if (program_) FreeLibrary(program_);
  }

  // Copies the resource by its explicit size, so binary data with zero bytes survives. A resource
  // that is not found gives an empty string, which the callers' size checks turn into a failure.
  std::string Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(program_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(program_, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(program_, found));
  }

  HMODULE program_ = nullptr;
};

#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
// Mirrors a stored entry of 14 bytes. Under default alignment the struct would be padded to 16,
// and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ResourcesTest, IconGroupHoldsSevenImagesOf32Bits) {
  std::string group = Resource(MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
  ASSERT_EQ(header->type, 1);
  ASSERT_EQ(header->count, 7);
  // 6 + 7 * 14 = 104 bytes. Checking the whole size first keeps the reads in the loop inside the
  // buffer.
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 7 * sizeof(IconGroupEntry));
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);

  const int sizes[] = {256, 128, 64, 48, 32, 24, 16};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(sizes[i]);
    // One byte cannot hold 256, so the icon format stores that size as 0.
    EXPECT_EQ(entries[i].width == 0 ? 256 : entries[i].width, sizes[i]);
    EXPECT_EQ(entries[i].height == 0 ? 256 : entries[i].height, sizes[i]);
    EXPECT_EQ(entries[i].bitCount, 32);
    // Each image is there and the system can make an icon of it.
    std::string image = Resource(MAKEINTRESOURCEW(entries[i].id), RT_ICON);
    ASSERT_EQ(image.size(), entries[i].bytes);
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                          sizes[i], sizes[i], 0);
    EXPECT_NE(icon, nullptr);
    // The icon was created for this test and is not shared, so it has to be destroyed here.
    if (icon) DestroyIcon(icon);
  }
}

std::wstring VersionText(const std::vector<BYTE>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  // The table is named by language and code page in hexadecimal: 0409, then 04e4, which is 1252.
  // It has to agree with the pair that the version test reads from the Translation entry.
  std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(ResourcesTest, VersionBlockNamesTheProductAndItsVersion) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(ProgramPath().c_str(), &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValueW hands out pointers into this buffer, so it must outlive `fixed` and
  // `translation`.
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(ProgramPath().c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first: (10, 2) is 2.10 and (145, 65) is 65.145, together
  // 2.10.65.145.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(10, 2));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(145, 65));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // Four bytes means exactly one language and code page pair.
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0x0409);
  EXPECT_EQ(translation->codePage, 1252);

  EXPECT_EQ(VersionText(block, L"CompanyName"), L"Oskelu");
  EXPECT_EQ(VersionText(block, L"FileDescription"), L"Oskelu");
  EXPECT_EQ(VersionText(block, L"ProductName"), L"Oskelu");
  EXPECT_EQ(VersionText(block, L"InternalName"), L"oskelu");
  EXPECT_EQ(VersionText(block, L"OriginalFilename"), L"oskelu.exe");
  EXPECT_EQ(VersionText(block, L"FileVersion"), L"2.10.65+145");
  EXPECT_EQ(VersionText(block, L"ProductVersion"), L"2.10.65+145");
  EXPECT_NE(VersionText(block, L"LegalCopyright").find(L"Oskelu"), std::wstring::npos);
  // Ties the header's constant to the text read from the program, so that neither can change
  // alone.
  EXPECT_STREQ(OSKELU_VERSION_TEXT, "2.10.65+145");
}

TEST_F(ResourcesTest, ManifestAsksForPerMonitorDpiAndNoElevation) {
  std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  // These are plain substring searches, so quoting and spacing in the manifest count as well.
  for (const char* part :
       {">PerMonitorV2</dpiAwareness>", "level=\"asInvoker\"", "uiAccess=\"false\"",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

TEST_F(ResourcesTest, ProgramIsAGuiProgram) {
  // The loader marks handles of files mapped as data in their two lowest bits. Clearing them gives
  // the base address, where the DOS header lies.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(
      reinterpret_cast<ULONG_PTR>(program_) & ~static_cast<ULONG_PTR>(3));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      reinterpret_cast<const BYTE*>(dos) + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace oskelu::host
