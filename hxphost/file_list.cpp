#include "hxphost/file_list.h"

#include <windows.h>

#include <algorithm>

#include "bridge/scanner_protocol.h"
#include "common/win32/system_message.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::win32::UniqueFindHandle;
using tirvex::win32::UniqueHandle;

const std::wstring kReport(tirvex::kReportName, tirvex::kReportName + sizeof tirvex::kReportName - 1);

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the last part of `name` begins: after its last separator, or after
// a drive ("C:*.com").
size_t LastPartAt(const std::wstring& name) {
  const size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return name.size() >= 2 && name[1] == L':' ? 2 : 0;
}

bool HasWildcard(const std::wstring& name) {
  return name.find_first_of(L"*?", LastPartAt(name)) != std::wstring::npos;
}

bool SameLetter(wchar_t a, wchar_t b) {
  return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// "*" any run of characters, "?" any one, letter case aside. The system's
// own matching also tries the short 8.3 names ("*.com" would match
// "notes.comx" by NOTES~1.COM), so hxphost matches the long names itself.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern == L'?' || (*pattern != L'\0' && SameLetter(*pattern, *name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == L'\0';
}

// As cmd.exe: a name without a dot is also tried with one after it, so "*.*"
// matches it too, and "*." matches only such names.
bool MatchesName(const std::wstring& pattern, const std::wstring& name) {
  return Matches(pattern.c_str(), name.c_str()) ||
         (name.find(L'.') == std::wstring::npos && Matches(pattern.c_str(), (name + L".").c_str()));
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool ByName(const std::wstring& a, const std::wstring& b) {
  const int folded = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                          static_cast<int>(b.size()), TRUE);
  return folded != CSTR_EQUAL ? folded == CSTR_LESS_THAN : a < b;
}

// The system's own name for what `path` opens, with every link resolved.
std::wstring FinalPath(const std::wstring& path) {
  const UniqueHandle opened(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened) return std::wstring();
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(opened.get(), final.data(), MAX_PATH, FILE_NAME_NORMALIZED);
  if (length >= MAX_PATH) {  // the size it needs, with the NUL
    final.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(opened.get(), final.data(), length, FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= final.size()) return std::wstring();
  final.resize(length);
  return final;
}

class Lister {
 public:
  Lister(bool recursive, const wchar_t* workFolder, const std::function<void(const Found&)>& visit)
      : recursive_(recursive), workFolder_(workFolder ? FinalPath(workFolder) : std::wstring()), visit_(visit) {}

  void Argument(const std::wstring& argument) {
    if (HasWildcard(argument)) {
      const size_t part = LastPartAt(argument);
      const size_t found = Folder(argument.substr(0, part), argument.substr(part));
      if (found == 0) visit_({argument, "no file matches"});
      return;
    }
    const DWORD attributes = GetFileAttributesW(argument.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      visit_({argument, ""});  // a file, or whatever it is: the scanner says
      return;
    }
    const bool bare = IsSeparator(argument.back()) || (argument.size() == 2 && argument[1] == L':');
    Folder(bare ? argument : argument + L'\\', L"*");
  }

  const ListCounts& counts() const { return counts_; }

 private:
  struct Entry {
    std::wstring name;
    DWORD attributes;
  };

  // `prefix` is the folder as typed, ending so that a name can follow
  // ("", "C:", "sub\"). Returns how many files it gave, here and below.
  size_t Folder(const std::wstring& prefix, const std::wstring& pattern) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    const UniqueFindHandle find(FindFirstFileW((prefix + L"*").c_str(), &data));
    if (!find) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
      visit_({prefix.empty() ? L".\\" : prefix, "cannot be listed (" + tirvex::tools::DescribeError(error) + ")"});
      return 1;
    }
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") entries.push_back({name, data.dwFileAttributes});
    } while (FindNextFileW(find.get(), &data));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return ByName(a.name, b.name); });

    const std::wstring here = FinalPath(prefix.empty() ? L"." : prefix);
    const bool reportHere = !here.empty() && SameText(here, workFolder_);
    size_t given = 0;
    for (const Entry& entry : entries) {
      if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || !MatchesName(pattern, entry.name)) continue;
      if (reportHere && SameText(entry.name, kReport)) continue;
      if (IsLink(here, prefix, entry)) continue;
      visit_({prefix + entry.name, ""});
      ++given;
    }
    if (!recursive_) return given;
    for (const Entry& entry : entries) {
      if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(here, prefix, entry)) continue;
      given += Folder(prefix + entry.name + L'\\', pattern);
    }
    return given;
  }

  // A reparse point, or a name whose final path is not its folder's followed
  // by the name (Wine shows a Unix link as a plain file or folder).
  bool IsLink(const std::wstring& here, const std::wstring& prefix, const Entry& entry) {
    bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && !here.empty()) {
      const std::wstring final = FinalPath(prefix + entry.name);
      const std::wstring expected = here + (IsSeparator(here.back()) ? L"" : L"\\") + entry.name;
      link = !final.empty() && !SameText(final, expected);
    }
    if (link) ++counts_.linksLeft;
    return link;
  }

  const bool recursive_;
  const std::wstring workFolder_;  // its final path
  const std::function<void(const Found&)>& visit_;
  ListCounts counts_;
};

}  // namespace

ListCounts ListFiles(const std::vector<std::wstring>& arguments, bool recursive, const wchar_t* workFolder,
                     const std::function<void(const Found&)>& visit) {
  Lister lister(recursive, workFolder, visit);
  for (const std::wstring& argument : arguments) lister.Argument(argument);
  return lister.counts();
}

}  // namespace hxphost
