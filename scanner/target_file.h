// The one file a run checks, opened once for the whole run (once more when it
// changed while it was read). It is opened by a "\\?\" path, which Windows
// takes literally: the file of exactly the name given, with the trailing dots
// and blanks of its name kept (the Win32 rules would drop them and open a
// neighbour), and a name that Windows takes for a device ("nul.com",
// "com1.txt") means the disk file of that name. Only a disk file is read.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/win32/unique_any.h"
#include "scanner/file_io.h"

namespace mdl32cli {

class TargetFile {
 public:
  // For a cure the file is held so that other programs may read it but not
  // write it until the run ends: nothing they write can be lost when the
  // cured copy takes its place. When that hold cannot be had the file is
  // still opened for the check, and a cure is refused with the reason.
  // False with the reason in `reason`.
  // Opening again closes what was open before.
  bool Open(const std::string& name, bool forCure, std::string& reason);

  // Whether the file is still as it was at Open: the same file under its name
  // (volume and file number), of the same size, with the same last-write and
  // change times. A check that read a file that changed meanwhile may have
  // seen a mix that never existed as one file. False also when that cannot
  // be told.
  bool Unchanged() const;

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
  struct Stamp {
    LONGLONG index = 0;  // the file's number on its volume
    uint64_t size = 0;
    LONGLONG lastWrite = 0, change = 0;
    DWORD attributes = 0;
    bool operator==(const Stamp& o) const {
      return index == o.index && size == o.size && lastWrite == o.lastWrite && change == o.change;
    }
  };
  // Its number, size, times and attributes: all of them asked of the handle
  // alone. (GetFileInformationByHandle would also look up the volume, which
  // under Wine costs about 0.4 ms a call; the volume is told by SameVolume.)
  static bool TakeStamp(HANDLE file, Stamp& stamp);
  // Whether two handles are on one volume: the names the system gives them
  // now are the same (on Windows the volume's device and the path on it,
  // under Wine the drive and the path).
  static bool SameVolume(HANDLE one, HANDLE other);
  // Open's steps: the handle (for a cure, the hold first), then that it is a
  // disk file and its stamp, then (for a cure) where it really is.
  bool OpenHandle(bool forCure, std::string& reason);
  bool TakeDiskFile(std::string& reason);
  void FindRealPath();

  tirvex::win32::UniqueHandle handle_;
  std::wstring path_;  // the literal path it was opened by
  Stamp opened_;
  std::string holdFailure_;  // why the cure's hold could not be had
  std::string realPath_;     // where the opened file is, links followed
  std::string realPathFailure_;
};

}  // namespace mdl32cli
