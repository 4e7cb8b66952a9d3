// The answer file: ten empty lines that the scanner gets as standard input,
// should it ask anything.
#pragma once

#include <windows.h>

#include <string>

#include "unique_handle.h"

namespace tirvex::win32 {

// Creates the answer file under a fresh name in the temporary folder (never
// reusing a file that is already there), writes it and opens it again for
// reading with a handle that a child process can inherit. The file is
// deleted when the owner goes away. Throws ScannerError ("Cannot create file
// <name>", "Cannot open file <name>").
class AnswerFile {
 public:
  AnswerFile();
  ~AnswerFile();
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;

  HANDLE read_handle() const { return read_handle_.get(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueHandle read_handle_;
};

}  // namespace tirvex::win32
