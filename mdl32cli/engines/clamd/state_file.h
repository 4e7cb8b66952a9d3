// Where the servers' state lives between checks: a small file in the
// temporary folder, one per user and server list (see server_state.h for its
// format). Reading never fails a check: a file that is missing, cannot be
// read or makes no sense means every server is up.
#pragma once

#include <cstdint>
#include <string>

#include "mdl32cli/engines/clamd/server_state.h"

namespace mdl32cli {

class StateFile {
 public:
  explicit StateFile(const std::vector<ServerAddress>& servers);
  // The marks as the file has them now, by `retryAfter`'s bound.
  ServerMarks Read(uint64_t now, uint64_t retryAfter) const;
  // Whole or not at all: written beside it and moved over it, so that a
  // check that reads meanwhile sees the old file or the new one.
  void Write(const ServerMarks& marks, uint64_t now) const;
  const std::string& path() const { return path_; }

 private:
  std::string list_;
  size_t count_;
  std::string path_;
};

uint64_t NowSeconds();  // since 1970, UTC
// "HH:MM:SS" of that time on this machine's clock.
std::string LocalTimeOfDay(uint64_t seconds);

}  // namespace mdl32cli
