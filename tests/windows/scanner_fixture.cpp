#include "scanner_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tirvex::testing {
namespace {

constexpr char kKeyPath[] = "SOFTWARE\\Tirvex\\Mirdel95";

std::string FromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

std::string ExeFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\'));
}

std::string TestScannerFolder() { return ExeFolder() + "\\testscanner"; }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetInstallValue(DWORD type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "Path", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetInstallFolder(const std::string& folder) { SetInstallValue(REG_SZ, folder + '\0'); }

void DeleteInstallValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "Path");
  RegCloseKey(key);
}

void DeleteInstallKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKeyPath); }

std::vector<std::string> StrayAnswerFiles() {
  char folder[MAX_PATH + 1];
  GetTempPathA(sizeof folder, folder);
  std::vector<std::string> stray;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(folder) + "tvx*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return stray;
  do stray.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return stray;
}

void ScannerTest::SetUp() {
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  previous_ = current;
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  static int serial = 0;
  work_ = std::string(temp) + "tirvex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++serial);
  ASSERT_TRUE(CreateDirectoryA(work_.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(work_.c_str()));
  SetInstallFolder(TestScannerFolder());
  strayBefore_ = StrayAnswerFiles();  // what earlier runs of other programs left
}

void ScannerTest::TearDown() {
  EXPECT_FALSE(FileExists(work_ + "\\temp.file")) << "an answer file in the working directory";
  EXPECT_EQ(StrayAnswerFiles(), strayBefore_) << "an answer file was left behind";
  SetCurrentDirectoryA(previous_.c_str());
  RemoveTree(work_);
}

void ScannerTest::Script(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFileBytes(work_ + "\\scanner-script.txt", text);
}

std::vector<Start> ScannerTest::Starts() const {
  std::vector<Start> starts;
  std::ifstream log(work_ + "\\starts.log");
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    std::string commandLine, input;
    Start start;
    fields >> commandLine >> input >> start.outputNull >> start.errorNull >> start.overlapped >>
        start.processId;
    start.commandLine = FromHex(commandLine);
    start.input = FromHex(input);
    starts.push_back(start);
  }
  return starts;
}

}  // namespace tirvex::testing
