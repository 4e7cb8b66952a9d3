/*
 * Finds the private clamd servers through one environment variable and gives each test its own
 * scanner copy to run against them. SetUp loads the plug-in, fills scanner_ and moves the process
 * into work_, so Check, Cure and Scanner rely on it having succeeded. The current directory
 * belongs to the whole process, which is why TearDown puts it back.
 */
#include "tests/clamd/clamd_fixture.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/plugin_under_test.h"
#include "engines/builtin/test_file.h"

namespace tirvex::clamd_test {
namespace {

constexpr char kSamples[] = "Z:\\usr\\share\\clamav-testfiles\\";

// Loaded once for the whole program: every test here goes through it.
const test_support::PluginUnderTest& LoadedPlugin() {
  static const test_support::PluginUnderTest plugin;
  return plugin;
}

}  // namespace

std::string Server(int port) { return "127.0.0.1:" + std::to_string(port); }

std::string ClamdServer() {
  // Read once per process: a port file written after the first call goes unnoticed. An unset
  // variable or unreadable file leaves port at 0, giving an empty string.
  static const std::string server = [] {
    const char* file = std::getenv("TIRVEX_CLAMD_PORT_FILE");
    int port = 0;
    if (file != nullptr) std::ifstream(file) >> port;
    return port > 0 ? Server(port) : std::string();
  }();
  return server;
}

std::string ClamdFolder(const std::string& name) {
  const char* portFile = std::getenv("TIRVEX_CLAMD_PORT_FILE");  // ...\clamd\port
  std::string folder = portFile != nullptr ? portFile : "";
  // Cuts the file name, then the last folder: C:\run\clamd\port with "clamd-farm-b" gives
  // C:\run\clamd-farm-b. Without the variable the bare name remains, a relative path.
  folder = folder.substr(0, folder.find_last_of("\\/"));
  return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

std::string FarmServer(const std::string& name) {
  int port = 0;
  std::ifstream(ClamdFolder(name) + "/port") >> port;
  return port > 0 ? Server(port) : std::string();
}

std::string ClamdIni(const std::string& servers, const std::string& more, int scanTimeout) {
  // `more` continues the [engine] section, so its lines must bring their own line ends.
  return "[engine]\r\nkind = clamd\r\nservers = " + servers + "\r\nconnect_timeout = 2\r\nscan_timeout = " +
         std::to_string(scanTimeout) + "\r\n" + more;
}

std::string NoiseBytes(size_t size) {
  static unsigned long long state = GetTickCount64() * 6364136223846793005ull + GetCurrentProcessId();
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top byte, because the low bits of such a generator repeat after short periods.
    b = static_cast<char>(state >> 56);
  }
  return bytes;
}

void ClamdTest::SetUp() {
  ToolTest::SetUp();
  ASSERT_NE(LoadedPlugin().check, nullptr) << "cannot load Tirvex95.HXP";
  ASSERT_FALSE(ClamdServer().empty()) << "no port of the private clamd; run under ctest (clamd fixture)";
  scanner_ = Path("scanner");
  ASSERT_TRUE(CreateDirectoryA(scanner_.c_str(), nullptr));
  // No mdl32cli.ini is copied; a test writes its own with WriteIni.
  for (const char* file : {"mdl32cli.exe", "signatures.txt"})
    ASSERT_TRUE(CopyFileA((ShippedScannerFolder() + "\\" + file).c_str(), (scanner_ + "\\" + file).c_str(), FALSE))
        << file;
  SetInstallFolder(scanner_);
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  previous_ = current;
  ASSERT_TRUE(SetCurrentDirectoryA(work_.c_str()));
}

void ClamdTest::TearDown() {
  // Windows does not delete a folder that is a process's current directory, so this precedes the
  // base class's teardown.
  SetCurrentDirectoryA(previous_.c_str());
  ToolTest::TearDown();
}

std::string ClamdTest::Sample(const std::string& name) const {
  // EXPECT, since ASSERT cannot be used in a function returning a value; the path is returned even
  // when the copy failed.
  EXPECT_TRUE(CopyFileA((kSamples + name).c_str(), Path(name).c_str(), FALSE))
      << name << " is missing: install clamav-testfiles";
  return Path(name);
}

std::string ClamdTest::MakeFile(const std::string& name) const {
  const std::string path = Path(name);
  if (name == "clean.txt") WriteFileBytes(path, "Plain text.\r\n");
  else if (name == "empty.txt") WriteFileBytes(path, "");
  else if (name == "eicar.com") WriteFileBytes(path, mdl32cli::TestFileText());
  else return Sample(name);
  return path;
}

HXP_RESULT ClamdTest::Check(const std::string& path) const { return LoadedPlugin().check(path.c_str(), 0); }
HXP_RESULT ClamdTest::Cure(const std::string& path) const { return LoadedPlugin().cure(path.c_str(), 0); }

Outcome ClamdTest::Scanner(const std::string& commandLine) const {
  return RunProgram(scanner_ + "\\mdl32cli.exe", commandLine, work_);
}

}  // namespace tirvex::clamd_test
