/*
 * Turns the signature date in a VERSION reply into a count of seconds, and spans of seconds into
 * short text. ParseDatabaseDate cuts the reply at its first two slashes, checks the date column by
 * column and hands the numbers to CivilSeconds. No time zone takes part, so the result compares
 * only with civil time of the same zone.
 */
#include "engines/clamd/database_age.h"

#include <cstdio>

namespace mdl32cli {
namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Has no overflow check of its own: the callers pass AllDigits text of at most 9 digits, and
// 999999999 fits in 32 bits.
unsigned Number(std::string_view text) {
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

}  // namespace

int64_t CivilSeconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  // Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Years are counted from March here, so a leap day falls at the end of one. For 1970-01-01, year
  // is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives day 0.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool ParseDatabaseDate(std::string_view reply, DatabaseDate& database) {
  // ENGINE/VERSION/DATE, DATE as C's asctime writes it: "Wed Dec 17 09:31:02 2026".
  const size_t first = reply.find('/');
  if (first == std::string_view::npos) return false;
  const size_t second = reply.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view version = reply.substr(first + 1, second - first - 1);
  const std::string_view date = reply.substr(second + 1);
  if (!AllDigits(version) || version.size() > 9 || date.size() != 24) return false;
  if (date[3] != ' ' || date[7] != ' ' || date[10] != ' ' || date[13] != ':' || date[16] != ':' || date[19] != ' ')
    return false;
  unsigned month = 0;
  while (month < 12 && kMonths[month] != date.substr(4, 3)) ++month;
  // asctime pads a one-digit day with a space, which AllDigits would refuse.
  const std::string_view dayText = date[8] == ' ' ? date.substr(9, 1) : date.substr(8, 2);
  const std::string_view parts[] = {dayText, date.substr(11, 2), date.substr(14, 2), date.substr(17, 2),
                                    date.substr(20, 4)};
  for (std::string_view part : parts)
    if (!AllDigits(part)) return false;
  const unsigned day = Number(parts[0]), hour = Number(parts[1]), minute = Number(parts[2]),
                 secondOfMinute = Number(parts[3]), year = Number(parts[4]);
  // Month 12 means that no name matched; second 60 admits a leap second.
  if (month == 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || secondOfMinute > 60 || year < 1970)
    return false;
  // Filled in only after every check has passed, so a false return leaves the caller's struct as
  // it was.
  database.version = Number(version);
  database.date = std::string(date);
  database.seconds = CivilSeconds(static_cast<int>(year), month + 1, day, hour, minute, secondOfMinute);
  return true;
}

std::string AgeText(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f days", static_cast<double>(seconds < 0 ? 0 : seconds) / 86400.0);
  return text;
}

std::string AheadText(int64_t seconds) {
  char text[32];
  // Minutes are cut, not rounded: 1500 s gives 25 and 3599 s gives 59; a negative span gives 0.
  if (seconds < 3600)
    std::snprintf(text, sizeof text, "%lld minute(s)", static_cast<long long>(seconds < 0 ? 0 : seconds / 60));
  else if (seconds < 86400)
    std::snprintf(text, sizeof text, "%.1f hours", static_cast<double>(seconds) / 3600.0);
  else
    std::snprintf(text, sizeof text, "%.1f days", static_cast<double>(seconds) / 86400.0);
  return text;
}

}  // namespace mdl32cli
