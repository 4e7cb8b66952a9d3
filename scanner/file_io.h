// Small file helpers of the scanner: its own folder, its settings files, and
// temporary files that go away unless they are kept.
#pragma once

#include <string>

#include "common/win32/unique_any.h"
#include "common/win32/system_message.h"

namespace mdl32cli {

using tirvex::tools::DescribeError;

// The folder of mdl32cli.exe, without a trailing backslash; empty when its
// whole name cannot be had.
std::string ExeFolder();

enum class ReadStatus { kRead, kMissing, kFailed };

// A settings file of at most `limit` bytes, whole. kFailed with the reason
// in `error` when it exists but cannot be read or is larger.
ReadStatus ReadSmallFile(const std::string& path, size_t limit, std::string& content, std::string& error);

// A new, empty temporary file in `folder` (made by GetTempFileNameA), open
// for reading and writing by us alone; deleted when the owner goes unless
// Keep() was called.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  bool Create(const std::string& folder, std::string& error);
  HANDLE handle() const { return handle_.get(); }
  const std::string& path() const { return path_; }
  void Close();  // the file stays until the owner goes
  void Keep() { path_.clear(); }

 private:
  tirvex::win32::UniqueHandle handle_;
  std::string path_;
};

}  // namespace mdl32cli
