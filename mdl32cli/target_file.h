// The one file a run checks, opened once for the whole run. Only a disk file
// is read: a name that Windows takes for a device ("nul.com", "aux.com",
// "com1.txt") means the disk file of that name, reached by a "\\?\" path
// that Windows takes literally, or nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/win32/unique_any.h"
#include "mdl32cli/file_io.h"

namespace mdl32cli {

class TargetFile {
 public:
  // For a cure the file is held so that other programs may read it but not
  // write it until the run ends: nothing they write can be lost when the
  // cured copy takes its place. When that hold cannot be had the file is
  // still opened for the check, and a cure is refused with the reason.
  // False with the reason in `reason`.
  bool Open(const std::string& name, bool forCure, std::string& reason);

  bool Size(uint64_t& size, std::string& reason) const;
  bool Rewind(std::string& reason);
  // The next bytes; `got` is 0 at the end.
  bool Read(char* buffer, size_t capacity, size_t& got, std::string& reason);

  // Why no cured copy may take the file's place; empty when one may.
  std::string CureBlocked() const;
  // Where the cured copy is made: the folder of the file itself, after
  // symbolic links and junctions on the way, so a cure reaches the file a
  // link points to and the link stays as it was.
  std::string CureFolder() const;
  // Puts `cured` (written, beside the file) in the file's place and ends the
  // hold: the original is renamed aside through the held handle, the copy
  // moved to its name, and the original deleted. On failure the original is
  // put back and stays as it was.
  bool Replace(TemporaryFile& cured, std::string& reason);

 private:
  tirvex::win32::UniqueHandle handle_;
  std::string holdFailure_;  // why the cure's hold could not be had
  std::string realPath_;     // where the opened file is, links followed
  std::string realPathFailure_;
  DWORD attributes_ = 0;
};

}  // namespace mdl32cli
