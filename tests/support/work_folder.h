// Folders for the Windows test programs and benchmarks: the program's own,
// and a fresh one to work in.
#pragma once

#include <string>

namespace tirvex::test_support {

std::string ExeFolder();  // the folder of the running program: bin/

// A new, empty folder in the temporary folder, made the current directory;
// the destructor goes back to the directory before and removes the folder
// with all it holds.
class FreshFolder {
 public:
  explicit FreshFolder(const std::string& prefix);
  ~FreshFolder();
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;

  bool made() const { return made_; }  // created and made current
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool made_ = false;
};

// Removes `folder` and everything in it, read-only entries and names outside
// the ANSI code page too.
void RemoveTree(const std::string& folder);

}  // namespace tirvex::test_support
