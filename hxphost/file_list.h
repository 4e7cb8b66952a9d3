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
  std::wstring name;    // the argument's folder as typed, then the file's name
  std::string problem;  // empty: a file to check; else why nothing here could be checked
};

struct ListCounts {
  unsigned linksLeft = 0;  // links met in a folder, not followed
};

// Calls `visit` for each file in a stable order: the arguments in turn; in a
// folder its files by name (case-insensitively), then its subfolders the
// same way. Links (reparse points, and on Wine the Unix links it shows
// without one) met in a folder are neither checked nor entered, and nor is
// the report tirvex.log in `workFolder`, which every check rewrites. A name
// given as an argument is used as given, whatever it is.
ListCounts ListFiles(const std::vector<std::wstring>& arguments, bool recursive, const wchar_t* workFolder,
                     const std::function<void(const Found&)>& visit);

}  // namespace hxphost
