// What `check` and `cure` are given, made into files: a name as it is, a
// folder's files, or the files a "*"/"?" pattern in the last part of a name
// matches (hxphost expands these itself: cmd.exe does not). With `recursive`
// a folder's subfolders, and a pattern's in every subfolder, follow.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hxphost {

struct Found {
  std::wstring name;     // the argument's folder as typed, then the file's name
  // The "\\?\" full path of the very file the walk met, where the Win32 name
  // rules would take `name` to another file or a device ("a." to "a", "aux"
  // to the AUX device); empty where `name` reaches it as it is.
  std::wstring literal;
  std::string problem;   // empty: a file to check; else why it could not be checked
  bool listed = false;   // met in a folder's listing, not given as an argument
};

struct ListCounts {
  unsigned linksLeft = 0;  // links met in a folder, not followed
  bool stopped = false;    // `visit` asked to stop
};

// Calls `visit` for each file in a stable order, until it returns false: the
// arguments in turn; in a folder its files by name (case-insensitively),
// then its subfolders the same way. What an entry is comes from the listing
// alone (entry_kind.h): a link only when its reparse tag is a name surrogate,
// so a cloud placeholder or a deduplicated file is checked. Entries are
// reached by their literal "\\?\" paths, so "b " beside "b", "COM1", "y.."
// and "..." are each taken as themselves. Links met in a folder are neither
// checked nor entered, and nor is the report tirvex.log in `workFolder`,
// which every check rewrites; a folder that cannot be listed comes with a
// `problem`, never left out. A name given as an argument is used as given,
// but literally where a part of it ends in a dot or a blank.
// The Win32 rules' full path of `path` (trailing dots and blanks of each
// part dropped, a device name made "\\.\NAME"); empty when there is none.
std::wstring FullPath(const std::wstring& path);

ListCounts ListFiles(const std::vector<std::wstring>& arguments, bool recursive, const wchar_t* workFolder,
                     const std::function<bool(const Found&)>& visit);

}  // namespace hxphost
