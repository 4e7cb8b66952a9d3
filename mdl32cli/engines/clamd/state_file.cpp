/*
 * Carries the marks of the clamd servers from one run to the next in a small text file. The
 * constructor settles the file's name from the user and the server list. Read turns the file's
 * text into one mark per server, and Write puts the new marks in its place. Times pass through as
 * seconds since 1970, which NowSeconds takes from the system clock and LocalTimeOfDay turns into
 * text.
 */
#include "mdl32cli/engines/clamd/state_file.h"

#include <windows.h>

#include <cstdio>

#include "common/win32/unique_any.h"
#include "mdl32cli/file_io.h"

namespace mdl32cli {
namespace {

constexpr uint64_t kFileTimesPerSecond = 10000000;
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// FNV-1a, for a short file name that differs per user and list.
uint64_t Hash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  // Without the cast to unsigned char, a byte above 127 would be sign-extended where char is
  // signed and would change the upper bits of the hash too.
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string TemporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns the size it needs when the buffer is too small, so a length that does not
  // fit counts as a failure; the current folder then serves.
  return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string(".\\");
}

std::string UserName() {
  char name[256];
  const DWORD length = GetEnvironmentVariableA("USERNAME", name, sizeof name);
  return length > 0 && length < sizeof name ? std::string(name, length) : std::string();
}

}  // namespace

StateFile::StateFile(const std::vector<ServerAddress>& servers)
    : list_(ServerListText(servers)), count_(servers.size()) {
  char name[64];
  std::snprintf(name, sizeof name, "mdl32cli-clamd-%016llx.state",
                static_cast<unsigned long long>(Hash(UserName() + '\n' + list_)));
  path_ = TemporaryFolder() + name;
}

ServerMarks StateFile::Read(uint64_t now, uint64_t retryAfter) const {
  ServerMarks marks(count_);
  std::string text, error;
  if (ReadSmallFile(path_, kMaxStateSize, text, error) == ReadStatus::kRead)
    ParseServerMarks(text, list_, count_, now, retryAfter, marks);
  return marks;
}

void StateFile::Write(const ServerMarks& marks, uint64_t now) const {
  const std::string text = FormatServerMarks(list_, marks, now);
  // The process id keeps two checks that write at once from sharing one temporary file.
  const std::string temporary = path_ + "." + std::to_string(GetCurrentProcessId()) + ".new";
  {
    // Share mode 0 shuts others out while the file is written. The handle must be closed by the
    // end of this block, or the move below would fail on the open file.
    const tirvex::win32::UniqueHandle file(
        CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      DeleteFileA(temporary.c_str());
      return;
    }
  }
  if (!MoveFileExA(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileA(temporary.c_str());
}

uint64_t NowSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // A clock set before 1970 gives 0, as the unsigned subtraction would otherwise wrap to a huge
  // time.
  return ticks > kFileTimeOf1970 ? (ticks - kFileTimeOf1970) / kFileTimesPerSecond : 0;
}

std::string LocalTimeOfDay(uint64_t seconds) {
  const uint64_t ticks = seconds * kFileTimesPerSecond + kFileTimeOf1970;
  FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return "?";
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
  return text;
}

}  // namespace mdl32cli
