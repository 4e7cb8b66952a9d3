// The answer file: ten empty lines that the scanner gets as standard input,
// should it ask anything.
#pragma once

#include <windows.h>

#include "common/text.h"
#include "common/win32/unique_any.h"

namespace tirvex::win32 {

// Made under a fresh name in the temporary folder (a file that is already
// there is never reused), written, and opened again for reading with a
// handle that a child process can inherit. Deleted when the owner goes away.
class AnswerFile {
 public:
  AnswerFile() = default;
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  ~AnswerFile();

  // False when the file cannot be made, fully written or opened again.
  bool Create();

  HANDLE read_handle() const { return read_handle_.get(); }
  const WideText& path() const { return path_; }

 private:
  bool CreateFresh(UniqueHandle& writer);

  WideText path_;
  bool created_ = false;
  UniqueHandle read_handle_;
};

}  // namespace tirvex::win32
