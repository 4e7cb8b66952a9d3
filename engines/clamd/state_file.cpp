#include "engines/clamd/state_file.h"

#include <windows.h>

#include <cstdio>

#include "common/win32/unique_any.h"
#include "scanner/file_io.h"

namespace mdl32cli {
namespace {

constexpr uint64_t kFileTimesPerSecond = 10000000;
constexpr int kNames = 3;  // the state's own name, and two more for when something else stands there
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// FNV-1a, for a short file name that differs per user and list.
uint64_t Hash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string TemporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string(".\\");
}

std::string UserName() {
  char name[256];
  const DWORD length = GetEnvironmentVariableA("USERNAME", name, sizeof name);
  return length > 0 && length < sizeof name ? std::string(name, length) : std::string();
}

// What stands at `path` when it is neither a plain file nor nothing: a name
// whose attributes cannot be read is taken for none of ours (under Wine, a
// pipe or a device has none).
std::string NotAPlainFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return "something other than a plain file, such as a pipe or a device (its attributes cannot be read: " +
           DescribeError(code) + ")";
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return "a device";
  return {};
}

}  // namespace

StateFile::StateFile(const std::vector<ServerAddress>& servers)
    : list_(ServerListText(servers)), count_(servers.size()) {
  const unsigned long long hash = Hash(UserName() + '\n' + list_);
  const std::string folder = TemporaryFolder();
  for (int i = 0; i < kNames; ++i) {
    char name[64];
    if (i == 0) std::snprintf(name, sizeof name, "mdl32cli-clamd-%016llx.state", hash);
    else std::snprintf(name, sizeof name, "mdl32cli-clamd-%016llx-%d.state", hash, i + 1);
    std::string what = NotAPlainFile(folder + name);
    if (what.empty()) {
      path_ = folder + name;
      return;
    }
    passedOver_.push_back({folder + name, std::move(what)});
  }
}

ServerMarks StateFile::Read(uint64_t now, uint64_t retryAfter) const {
  ServerMarks marks(count_);
  std::string text, error;
  if (!path_.empty() && ReadSmallFile(path_, kMaxStateSize, text, error) == ReadStatus::kRead)
    ParseServerMarks(text, list_, count_, now, retryAfter, marks);
  return marks;
}

void StateFile::Write(const ServerMarks& marks, uint64_t now) const {
  if (path_.empty()) return;
  const std::string text = FormatServerMarks(list_, marks, now);
  const std::string temporary = path_ + "." + std::to_string(GetCurrentProcessId()) + ".new";
  {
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

void StateFile::Update(const ServerMarks& before, const ServerMarks& after, uint64_t now,
                       uint64_t retryAfter) const {
  const auto refused = [&](const ServerMark& mark) { return mark.refusedUntil > now ? mark.refusedSize : 0; };
  const auto differs = [&](size_t i) {
    return after[i].Marked(now) != before[i].Marked(now) || refused(after[i]) != refused(before[i]);
  };
  bool changed = false;
  for (size_t i = 0; i < count_; ++i) changed = changed || differs(i);
  if (!changed) return;
  ServerMarks latest = Read(now, retryAfter);
  for (size_t i = 0; i < count_; ++i)
    if (differs(i)) latest[i] = after[i];
  Write(latest, now);
}

uint64_t NowSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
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
