// How old a clamd server's signatures are, from its VERSION answer:
// "ClamAV 1.4.6/27490/Wed Dec 17 09:31:02 2026" names the daily database's
// version and build time when clamd loaded the official databases; a private
// database gives "ClamAV 1.4.6" alone. A farm whose updates broke keeps
// answering OK with old signatures, so the age is shown and judged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mdl32cli {

struct DatabaseDate {
  uint64_t version = 0;  // the daily database's
  std::string date;      // as clamd wrote it
  int64_t seconds = 0;   // that time as seconds of the civil calendar (days since 1970 * 86400 + time of day)
};

// False when the answer carries no version and date of that shape.
bool ParseDatabaseDate(std::string_view reply, DatabaseDate& database);

// Seconds of the civil calendar, as DatabaseDate::seconds counts them.
int64_t CivilSeconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second);

// "2.4 days" and the like, for an age in seconds of at least 0.
std::string AgeText(int64_t seconds);
// "25 minutes", "5.0 hours", "400.0 days": how far a date lies ahead.
std::string AheadText(int64_t seconds);

}  // namespace mdl32cli
