#include "hxphost/doctor_farm.h"

#include <string_view>

namespace hxphost {
namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

bool FarmFinding(const std::string& line, EngineFinding& finding) {
  // "stale: database of SERVER: version V of DATE, N days old, more than max_db_age (M days)"
  constexpr std::string_view kStale = "stale: database of ";
  if (StartsWith(line, kStale)) {
    const std::string rest = line.substr(kStale.size());
    const std::string server = rest.substr(0, rest.find(": "));
    finding = {false, "clamd at " + server + " checks with old signatures: " + rest.substr(server.size() + 2),
               "see why the site's freshclam no longer updates " + server +
                   " (its freshclam.log, its network), or run freshclam there; until then it misses what the "
                   "newer signatures find"};
    return true;
  }
  constexpr std::string_view kState = "state of ";
  // Any state but "up" (tried last, down just now) is worth a note.
  if (StartsWith(line, kState) && line.find(": ") != std::string::npos &&
      line.substr(line.size() - 4) != ": up") {
    finding = {true, "clamd at " + line.substr(kState.size()), "", true};
    return true;
  }
  return false;
}

}  // namespace hxphost
