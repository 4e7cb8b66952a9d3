// Where the servers' state lives between checks: a small file in the user's
// own PROFILE\AppData\Local\Tirvex\ (the user the process token names),
// one per server list (see server_state.h for its format). No link is
// followed at any step, and what is read or written is tested as a plain
// file by its handle. Reading never fails a check: a file that is missing, cannot be
// read or makes no sense means every server is up. Only a plain file is ever
// opened: where something else stands under the file's name (a folder, a
// pipe, a link to a device), which could not be replaced or would hold the
// reader, the state goes under the next of a few names in the same folder.
#pragma once

#include <cstdint>
#include <string>

#include "engines/clamd/server_state.h"

namespace mdl32cli {

class StateFile {
 public:
  explicit StateFile(const std::vector<ServerAddress>& servers);
  // The marks as the file has them now, by `retryAfter`'s bound.
  ServerMarks Read(uint64_t now, uint64_t retryAfter) const;
  // Whole or not at all: written beside it and moved over it, so that a
  // check that reads meanwhile sees the old file or the new one.
  void Write(const ServerMarks& marks, uint64_t now) const;
  // The marks that differ between `before` and `after`, written onto what
  // the file holds now (other checks may have written meanwhile); nothing is
  // written when none differ.
  void Update(const ServerMarks& before, const ServerMarks& after, uint64_t now, uint64_t retryAfter) const;

  // The name in use; empty when none of the names can be used.
  const std::string& path() const { return path_; }
  struct PassedOver {
    std::string path;
    std::string what;  // "a folder" and the like
  };
  // The names before it, each with what stands there instead of a plain file.
  const std::vector<PassedOver>& passedOver() const { return passedOver_; }

 private:
  std::string list_;
  size_t count_;
  std::string path_;
  std::vector<PassedOver> passedOver_;
};

uint64_t NowSeconds();  // since 1970, UTC
// "HH:MM:SS" of that time on this machine's clock.
std::string LocalTimeOfDay(uint64_t seconds);

}  // namespace mdl32cli
