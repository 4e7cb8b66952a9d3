#include "hxphost/file_list.h"

#include <windows.h>

#include <algorithm>

#include "bridge/scanner_protocol.h"
#include "bridge/win32/file_identity.h"
#include "common/win32/system_message.h"
#include "common/win32/unique_any.h"
#include "hxphost/entry_kind.h"

namespace hxphost {
namespace {

using tirvex::win32::FileIdentity;
using tirvex::win32::OpenForAttributes;
using tirvex::win32::ReadIdentity;
using tirvex::win32::UniqueFindHandle;
using tirvex::win32::UniqueHandle;

static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY && kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(kTagNameSurrogate) && !IsReparseTagNameSurrogate(~kTagNameSurrogate));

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


constexpr wchar_t kLiteral[] = L"\\\\?\\";
constexpr wchar_t kLiteralUnc[] = L"\\\\?\\UNC\\";

// A part the Win32 rules would rewrite: a trailing dot or blank is dropped.
bool Rewritten(const std::wstring& part) {
  return !part.empty() && (part.back() == L'.' || part.back() == L' ') && part != L"." && part != L"..";
}

// `path` in its "\\?\" form, which the system takes part by part as it is:
// "." and ".." folded, nothing trimmed ("tr.\v.com" stays "tr.", where the
// Win32 rules would make it "tr", its neighbour). Empty for what has no
// such form (a device path, "\\.\X").
std::wstring LiteralForm(const std::wstring& typed) {
  if (typed.empty()) return std::wstring();
  std::wstring path = typed;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (path.compare(0, 4, kLiteral) == 0) return path;
  // The anchor ("C:\", "\\server\share\", the current folder, a drive's
  // current folder) has no part of the name's own to rewrite.
  size_t rest = 0;
  std::wstring anchor;
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    if (path.size() >= 3 && (path[2] == L'?' || path[2] == L'.')) return std::wstring();
    const size_t server = path.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    rest = share == std::wstring::npos ? path.size() : share + 1;
    anchor = FullPath(path.substr(0, rest));
  } else if (path.size() >= 2 && path[1] == L':') {
    rest = path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
    anchor = FullPath(path.substr(0, rest));
  } else if (!path.empty() && path[0] == L'\\') {
    rest = 1;
    anchor = FullPath(L"\\");
  } else {
    anchor = FullPath(L".");
  }
  if (anchor.empty()) return std::wstring();
  std::wstring full;
  if (anchor.size() >= 3 && anchor[1] == L':' && anchor[2] == L'\\') full = kLiteral + anchor;
  else if (anchor.size() >= 3 && anchor[0] == L'\\' && anchor[1] == L'\\' && anchor[2] != L'?' && anchor[2] != L'.')
    full = kLiteralUnc + anchor.substr(2);
  else return std::wstring();
  if (full.back() != L'\\') full += L'\\';
  const size_t root = full.compare(0, 8, kLiteralUnc) == 0 ? full.find(L'\\', full.find(L'\\', 8) + 1) + 1 : 7;
  while (rest < path.size()) {
    size_t next = path.find(L'\\', rest);
    if (next == std::wstring::npos) next = path.size();
    const std::wstring part = path.substr(rest, next - rest);
    rest = next + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (full.size() > root) full.erase(full.find_last_of(L'\\', full.size() - 2) + 1);
      continue;
    }
    full += part + L'\\';
  }
  if (!IsSeparator(typed.back()) && full.size() > root) full.pop_back();
  return full;
}

// The same for a folder, ending in a separator.
std::wstring LiteralFolder(const std::wstring& typed) {
  const std::wstring literal = LiteralForm(typed.empty() ? L".\\" : typed);
  if (literal.empty()) return literal;
  return literal.back() == L'\\' ? literal : literal + L'\\';
}

// Whether any part of `typed` would be rewritten by the Win32 rules.
bool HasRewrittenPart(const std::wstring& typed) {
  size_t at = typed.compare(0, 4, kLiteral) == 0 ? 4 : 0;
  while (at <= typed.size()) {
    size_t next = typed.find_first_of(L"\\/", at);
    if (next == std::wstring::npos) next = typed.size();
    if (Rewritten(typed.substr(at, next - at))) return true;
    at = next + 1;
  }
  return false;
}

// What the Win32 rules make of `literal` once its prefix is taken off:
// "\\?\C:\x" as "C:\x", "\\?\UNC\s\x" as "\\s\x".
std::wstring PlainForm(const std::wstring& literal) {
  if (literal.compare(0, 8, kLiteralUnc) == 0) return L"\\\\" + literal.substr(8);
  return literal.substr(4);
}

// Why a folder the walk met cannot be listed, from what is there now.
std::string WhyNotListed(const std::wstring& opened, DWORD error) {
  const DWORD now = GetFileAttributesW(opened.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) {
    const DWORD gone = GetLastError();
    if (gone == ERROR_FILE_NOT_FOUND || gone == ERROR_PATH_NOT_FOUND) return "it vanished during the walk";
  } else if (!(now & FILE_ATTRIBUTE_DIRECTORY)) {
    return "it was replaced by a file during the walk";
  }
  return "cannot be listed (" + tirvex::tools::DescribeError(error) + ")";
}

bool SameObject(const std::wstring& a, const std::wstring& b) {
  const UniqueHandle first = OpenForAttributes(a.c_str()), second = OpenForAttributes(b.c_str());
  FileIdentity one, two;
  return first && second && ReadIdentity(first.get(), one) && ReadIdentity(second.get(), two) && one == two;
}

class Lister {
 public:
  Lister(bool recursive, const wchar_t* workFolder, const std::function<bool(const Found&)>& visit)
      : recursive_(recursive), workFolder_(workFolder ? workFolder : L""), visit_(visit) {}

  void Argument(const std::wstring& argument) {
    if (stopped_) return;
    if (HasWildcard(argument)) {
      const size_t part = LastPartAt(argument);
      const size_t found = Folder(argument.substr(0, part), argument.substr(part));
      if (found == 0) Visit({argument, L"", "no file matches"});
      return;
    }
    // A name the Win32 rules would rewrite is taken literally: "tr.\v.com"
    // is the file in "tr.", never the one in its neighbour "tr".
    const std::wstring literal = HasRewrittenPart(argument) ? LiteralForm(argument) : std::wstring();
    const std::wstring& exact = literal.empty() ? argument : literal;
    const DWORD attributes = GetFileAttributesW(exact.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Visit({argument, literal, ""});  // a file, or whatever it is: the scanner says
      return;
    }
    const bool bare = IsSeparator(argument.back()) || (argument.size() == 2 && argument[1] == L':');
    const std::wstring prefix = bare ? argument : argument + L'\\';
    Folder(prefix, literal.empty() ? LiteralFolder(prefix) : literal + L'\\', L"*");
  }

  const ListCounts& counts() const { return counts_; }
  bool stopped() const { return stopped_; }

 private:
  struct Entry {
    std::wstring name;
    DWORD attributes;
    DWORD tag;
  };

  void Visit(const Found& found) {
    if (!stopped_ && !visit_(found)) stopped_ = true;
  }

  // `prefix` is the folder as typed, ending so that a name can follow
  // ("", "C:", "sub\"). Returns how many files it gave, here and below.
  size_t Folder(const std::wstring& prefix, const std::wstring& pattern) {
    return Folder(prefix, LiteralFolder(prefix), pattern);
  }

  // `literal` is the folder's "\\?\" form, or empty where it has none and
  // `prefix` is all there is. `met` says the walk met it in a listing, so
  // that it not being there is news.
  size_t Folder(const std::wstring& prefix, const std::wstring& literal, const std::wstring& pattern,
                bool met = false) {
    if (stopped_) return 0;
    const std::wstring shown = prefix.empty() ? L".\\" : prefix;
    const std::wstring& opened = literal.empty() ? prefix : literal;
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    const UniqueFindHandle find(FindFirstFileW((opened + L"*").c_str(), &data));
    if (!find) {
      const DWORD error = GetLastError();
      // An empty drive root lists nothing at all; a pattern's folder may
      // not be there.
      if (!met && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return 0;
      if (met && error == ERROR_FILE_NOT_FOUND && GetFileAttributesW(opened.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
      Visit({shown, L"", "no verdict for its files: " + WhyNotListed(opened, error)});
      return 1;
    }
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") entries.push_back({name, data.dwFileAttributes, data.dwReserved0});
    } while (FindNextFileW(find.get(), &data));
    const DWORD ended = GetLastError();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return ByName(a.name, b.name); });

    size_t given = 0;
    if (ended != ERROR_NO_MORE_FILES) {  // a listing cut short: what it missed is not silent
      Visit({shown, L"", "no verdict for some of its files: its listing ended early (" +
                             tirvex::tools::DescribeError(ended) + ")"});
      ++given;
    }
    int reportHere = -1;  // not asked yet
    for (const Entry& entry : entries) {
      if (stopped_) return given;
      const EntryKind kind = ClassifyEntry(entry.attributes, entry.tag);
      if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || !MatchesName(pattern, entry.name)) continue;
      if (kind == EntryKind::kLink) {
        ++counts_.linksLeft;
        continue;
      }
      if (SameText(entry.name, kReport)) {
        if (reportHere < 0) reportHere = !workFolder_.empty() && SameObject(opened.empty() ? L"." : opened, workFolder_);
        if (reportHere) continue;
      }
      Visit(Met(prefix, literal, entry));
      ++given;
    }
    if (!recursive_) return given;
    for (const Entry& entry : entries) {
      if (stopped_) return given;
      if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (ClassifyEntry(entry.attributes, entry.tag) == EntryKind::kLink) {
        ++counts_.linksLeft;
        continue;
      }
      const Found found = Met(prefix, literal, entry);
      given += Folder(found.name + L'\\', literal.empty() ? std::wstring() : literal + entry.name + L'\\', pattern,
                      true);
    }
    return given;
  }

  // A file or folder of the listing, by its literal path where its plain
  // name would reach another.
  static Found Met(const std::wstring& prefix, const std::wstring& literal, const Entry& entry) {
    Found found{prefix + entry.name, L"", "", true};
    const std::wstring exact = literal.empty() ? found.name : literal + entry.name;
    if (!literal.empty() && !SameText(FullPath(found.name), PlainForm(exact))) found.literal = exact;
    return found;
  }

  const bool recursive_;
  const std::wstring workFolder_;
  const std::function<bool(const Found&)>& visit_;
  ListCounts counts_;
  bool stopped_ = false;
};

}  // namespace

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

ListCounts ListFiles(const std::vector<std::wstring>& arguments, bool recursive, const wchar_t* workFolder,
                     const std::function<bool(const Found&)>& visit) {
  Lister lister(recursive, workFolder, visit);
  for (const std::wstring& argument : arguments) lister.Argument(argument);
  ListCounts counts = lister.counts();
  counts.stopped = lister.stopped();
  return counts;
}

}  // namespace hxphost
