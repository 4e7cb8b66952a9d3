#include "tests/support/work_folder.h"

#include <windows.h>

#include "common/win32/unique_any.h"

namespace tirvex::test_support {

std::string ExeFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string exe(path, length);
  return exe.substr(0, exe.find_last_of('\\'));
}

FreshFolder::FreshFolder(const std::string& prefix) {
  char current[MAX_PATH];
  previous_.assign(current, GetCurrentDirectoryA(MAX_PATH, current));
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  static int serial = 0;
  // The temporary path already ends in a backslash. The process id separates concurrent programs,
  // and the serial separates folders within one: prefix "t-" in process 1234 gives t-1234-1, then
  // t-1234-2.
  path_ = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  made_ = CreateDirectoryA(path_.c_str(), nullptr) && SetCurrentDirectoryA(path_.c_str());
}

FreshFolder::~FreshFolder() {
  SetCurrentDirectoryA(previous_.c_str());  // a current directory cannot be removed
  RemoveTree(path_);
}

namespace {

// By wide names, so that entries whose names ANSI cannot hold go too.
void RemoveWideTree(const std::wstring& folder) {
  {  // the search is closed before its folder goes
    WIN32_FIND_DATAW found;
    const win32::UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        // DeleteFileW refuses read-only files, so the attribute is cleared first; found still
        // holds the directory bit.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveWideTree(path);
        else DeleteFileW(path.c_str());
      } while (FindNextFileW(search.get(), &found));
    }
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

void RemoveTree(const std::string& folder) {
  const int length = MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  // By its literal form, which reaches what tests make there by that form
  // too: names with trailing dots or blanks, and device names (aux, COM1).
  const bool drive = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
  RemoveWideTree(drive ? L"\\\\?\\" + wide : wide);
}

}  // namespace tirvex::test_support
