#include "hxphost/file_list.h"

#include <windows.h>

#include <algorithm>

#include "bridge/scanner_protocol.h"
#include "bridge/win32/file_identity.h"
#include "common/win32/system_message.h"
#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

using tirvex::win32::FileIdentity;
using tirvex::win32::OpenForAttributes;
using tirvex::win32::ReadIdentity;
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

// The system's own name for what `object` is, with every link resolved;
// empty with the error in `error` when it cannot be had.
std::wstring FinalPath(HANDLE object, DWORD& error) {
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(object, final.data(), MAX_PATH, FILE_NAME_NORMALIZED);
  if (length >= MAX_PATH) {  // the size it needs, with the NUL
    final.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(object, final.data(), length, FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= final.size()) {
    error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    return std::wstring();
  }
  final.resize(length);
  return final;
}

// The same for what `path` opens.
std::wstring FinalPath(const std::wstring& path, DWORD& error) {
  const UniqueHandle opened = OpenForAttributes(path.c_str());
  error = opened ? ERROR_SUCCESS : GetLastError();
  return opened ? FinalPath(opened.get(), error) : std::wstring();
}

std::wstring FinalPath(const std::wstring& path) {
  DWORD error;
  return FinalPath(path, error);
}

// `name` without the dots and blanks at its end, as the Win32 rules take it.
std::wstring Trimmed(const std::wstring& name) {
  const size_t end = name.find_last_not_of(L". ");
  return end == std::wstring::npos ? std::wstring() : name.substr(0, end + 1);
}

bool SameObject(HANDLE object, const std::wstring& path) {
  const UniqueHandle other = OpenForAttributes(path.c_str());
  FileIdentity a, b;
  return other && ReadIdentity(object, a) && ReadIdentity(other.get(), b) && a == b;
}

// The Win32 rules' full path of `path` (trailing dots and blanks of each
// part dropped, a device name made "\\.\NAME"); empty when there is none.
std::wstring FullPath(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::wstring();
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return std::wstring();
  full.resize(got);
  return full;
}

constexpr wchar_t kLiteral[] = L"\\\\?\\";
constexpr wchar_t kLiteralUnc[] = L"\\\\?\\UNC\\";

// A folder as typed ("", "C:", "sub\", "\\?\C:\x\") in its "\\?\" form,
// ending in a separator, which the system takes part by part as it is:
// "C:\work\" as "\\?\C:\work\", "\\server\share\" as "\\?\UNC\server\share\".
// Empty for what has no such form (a device path).
std::wstring LiteralFolder(const std::wstring& typed) {
  if (typed.compare(0, 4, kLiteral) == 0) {
    std::wstring literal = typed;
    for (wchar_t& c : literal)
      if (c == L'/') c = L'\\';
    return IsSeparator(literal.back()) ? literal : literal + L'\\';
  }
  std::wstring full = FullPath(typed.empty() ? L"." : typed);
  if (full.size() >= 3 && full[1] == L':' && IsSeparator(full[2])) full = kLiteral + full;
  else if (full.size() >= 3 && IsSeparator(full[0]) && IsSeparator(full[1]) && full[2] != L'?' && full[2] != L'.')
    full = kLiteralUnc + full.substr(2);
  else return std::wstring();
  return IsSeparator(full.back()) ? full : full + L'\\';
}

// What the Win32 rules make of `literal` once its prefix is taken off:
// "\\?\C:\x" as "C:\x", "\\?\UNC\s\x" as "\\s\x".
std::wstring PlainForm(const std::wstring& literal) {
  if (literal.compare(0, 8, kLiteralUnc) == 0) return L"\\\\" + literal.substr(8);
  return literal.substr(4);
}

class Lister {
 public:
  Lister(bool recursive, const wchar_t* workFolder, const std::function<void(const Found&)>& visit)
      : recursive_(recursive), workFolder_(workFolder ? FinalPath(workFolder) : std::wstring()), visit_(visit) {}

  void Argument(const std::wstring& argument) {
    if (HasWildcard(argument)) {
      const size_t part = LastPartAt(argument);
      const size_t found = Folder(argument.substr(0, part), argument.substr(part));
      if (found == 0) visit_({argument, L"", "no file matches"});
      return;
    }
    const DWORD attributes = GetFileAttributesW(argument.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      visit_({argument, L"", ""});  // a file, or whatever it is: the scanner says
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
    return Folder(prefix, LiteralFolder(prefix), pattern);
  }

  // `literal` is the folder's "\\?\" form, or empty where it has none and
  // `prefix` is all there is.
  size_t Folder(const std::wstring& prefix, const std::wstring& literal, const std::wstring& pattern) {
    const std::wstring shown = prefix.empty() ? L".\\" : prefix;
    const std::wstring& opened = literal.empty() ? prefix : literal;
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    const UniqueFindHandle find(FindFirstFileW((opened + L"*").c_str(), &data));
    if (!find) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
      visit_({shown, L"", "cannot be listed (" + tirvex::tools::DescribeError(error) + ")"});
      return 1;
    }
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") entries.push_back({name, data.dwFileAttributes});
    } while (FindNextFileW(find.get(), &data));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return ByName(a.name, b.name); });

    DWORD error = ERROR_SUCCESS;
    const std::wstring here = FinalPath(opened.empty() ? L"." : opened, error);
    if (here.empty()) {  // no link could be told from its files
      visit_({shown, L"", "its files cannot be checked: where it is cannot be found (" +
                              tirvex::tools::DescribeError(error) + ")"});
      return 1;
    }
    const bool reportHere = SameText(here, workFolder_);
    size_t given = 0;
    for (const Entry& entry : entries) {
      if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || !MatchesName(pattern, entry.name)) continue;
      if (reportHere && SameText(entry.name, kReport)) continue;
      const Found found = Met(here, prefix, literal, entry);
      if (found.name.empty()) continue;
      visit_(found);
      ++given;
    }
    if (!recursive_) return given;
    for (const Entry& entry : entries) {
      if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      const Found found = Met(here, prefix, literal, entry);
      if (found.name.empty()) continue;
      if (!found.problem.empty()) {
        visit_(found);
        ++given;
        continue;
      }
      given += Folder(found.name + L'\\', literal.empty() ? std::wstring() : literal + entry.name + L'\\', pattern);
    }
    return given;
  }

  // Wine shows a Unix link without a reparse point: its final path is not
  // its folder's followed by its name. Wine also gives the final path of
  // "a." as "...\a", so a name the Win32 rules would trim is taken as
  // itself when it is not the object its trimmed neighbour is.
  static bool IsLink(HANDLE object, const std::wstring& final, const std::wstring& here, const std::wstring& literal,
                     const std::wstring& name) {
    const std::wstring folder = here + (IsSeparator(here.back()) ? L"" : L"\\");
    if (SameText(final, folder + name)) return false;
    const std::wstring trimmed = Trimmed(name);
    if (trimmed == name || trimmed.empty() || literal.empty() || !SameText(final, folder + trimmed)) return true;
    return SameObject(object, literal + trimmed);
  }

  // What an entry of the folder is: nothing to visit (a link, counted), a
  // problem, or a file or folder to take, by its literal path where its
  // plain name would reach another.
  Found Met(const std::wstring& here, const std::wstring& prefix, const std::wstring& literal, const Entry& entry) {
    Found found{prefix + entry.name, L"", ""};
    const std::wstring exact = literal.empty() ? found.name : literal + entry.name;
    bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link) {
      const UniqueHandle object = OpenForAttributes(exact.c_str());
      DWORD error = object ? ERROR_SUCCESS : GetLastError();
      const std::wstring final = object ? FinalPath(object.get(), error) : std::wstring();
      if (final.empty()) {
        found.problem = "cannot be checked: whether it is a link cannot be told (" +
                        tirvex::tools::DescribeError(error) + ")";
        return found;
      }
      link = IsLink(object.get(), final, here, literal, entry.name);
    }
    if (link) {
      ++counts_.linksLeft;
      return Found{};
    }
    if (!literal.empty() && !SameText(FullPath(found.name), PlainForm(exact))) found.literal = exact;
    return found;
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
