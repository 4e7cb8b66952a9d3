// The version resources of the shipped files, read back the way Explorer's
// Details tab and Windows Installer read them, and hxphost showing them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_fixture.h"

namespace tirvex::tools_test {
namespace {

// Reads version resources through the Win32 version calls and compares them with the build's
// version macros. Each Program row feeds one run of the parameterized test, which loads the whole
// resource into a buffer, checks its fixed numeric block, then looks up its texts through
// StringValue. Pointers from VerQueryValueW lead into that buffer, so it must outlive them. The
// later tests expect the plug-in to have no such resource and hxphost to print the same file
// version for itself and the scanner.
struct Program {
  const char* name;
  std::string path;
  const char* description;
};
void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

class VersionResource : public ::testing::TestWithParam<Program> {};

std::wstring StringValue(const std::vector<unsigned char>& data, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return L"<none>";
  // The length counts characters and normally includes the closing NUL, which is dropped so that
  // the comparison holds: "Tirvex" reported as 7 gives 6 characters. A length of 0 is tested
  // first, as length - 1 would wrap.
  return std::wstring(text, length > 0 && text[length - 1] == L'\0' ? length - 1 : length);
}

TEST_P(VersionResource, CarriesTheOneVersion) {
  const std::wstring path = Widen(GetParam().path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource: " << GetLastError();
  std::vector<unsigned char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, TIRVEX_FILE_VERSION);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const std::wstring name = Widen(GetParam().name);
  const struct { const wchar_t* key; std::wstring value; } strings[] = {
      {L"FileVersion", Widen(TIRVEX_FILE_VERSION)},
      {L"ProductVersion", Widen(TIRVEX_VERSION)},
      {L"ProductName", L"Tirvex95"},
      {L"CompanyName", L"Tirvex"},
      {L"FileDescription", Widen(GetParam().description)},
      {L"OriginalFilename", name},
  };
  for (const auto& s : strings) EXPECT_EQ(StringValue(data, s.key), s.value) << s.key;
  EXPECT_NE(StringValue(data, L"LegalCopyright").find(L"Tirvex"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VersionResource,
    ::testing::Values(
        Program{"hxphost.exe", BinFolder() + "\\hxphost.exe",
                "Tirvex95 host tool: tries the plug-in and finds set-up problems"},
        Program{"mdl32cli.exe", ShippedScannerFolder() + "\\mdl32cli.exe", "Tirvex95 command-line scanner: a demo engine and a ClamAV engine"}),
    [](const ::testing::TestParamInfo<Program>& info) {
      // gtest allows no dot in a case name, so "hxphost.exe" becomes "hxphost".
      return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
    });

// The plug-in's version text is the only version information it gives.
TEST(PluginVersion, HasNoVersionResource) {
  const std::wstring path = Widen(BinFolder() + "\\Tirvex95.HXP");
  DWORD ignored = 0;
  // A size of 0 also comes back when the file can't be read, so the load below is needed to show
  // that the plug-in is there. Loading it as data runs none of its code.
  EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), &ignored), 0u);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)), nullptr);
  FreeLibrary(module);
}

// info and doctor name hxphost's own version and that of the scanner found
// through 'Path' (the mdl32cli scanner, which the fixture registers).
TEST_F(ToolTest, InfoAndDoctorShowTheVersions) {
  const std::string version = std::string(", file version ") + TIRVEX_FILE_VERSION;
  const std::string host = BinFolder() + "\\hxphost.exe";
  const std::string scanner = DemoScannerFolder() + "\\mdl32cli.exe";
  const Outcome info = Host("info");
  const std::vector<std::string> lines = Lines(info.output);
  // Stops the test before lines[7] and lines[8] could read past the end.
  ASSERT_EQ(lines.size(), 9u) << info.output;
  EXPECT_EQ(lines[7], "hxphost:        " + host + version);
  EXPECT_EQ(lines[8], "scanner:        " + scanner + version);

  const Outcome doctor = Host("doctor");
  const std::string line = "ok: hxphost " + host + ": file version " + TIRVEX_FILE_VERSION + "; the scanner " +
                           scanner + ": file version " + TIRVEX_FILE_VERSION;
  EXPECT_NE(doctor.output.find(line + "\r\n"), std::string::npos) << doctor.output;

  // Comes last because the checks above need the registered scanner folder.
  SetInstallFolder("");
  EXPECT_NE(Host("info").output.find("scanner:        none: 'Path' names no folder"), std::string::npos);
}

}  // namespace
}  // namespace tirvex::tools_test
