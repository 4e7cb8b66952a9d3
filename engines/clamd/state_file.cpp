#include "engines/clamd/state_file.h"

#include <windows.h>

#include <cstdio>

#include "common/win32/unique_any.h"
#include "engines/clamd/system_library.h"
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

struct ProfileApi {
  BOOL(WINAPI* openProcessToken)(HANDLE, DWORD, PHANDLE);
  BOOL(WINAPI* getUserProfileDirectory)(HANDLE, LPWSTR, LPDWORD);
  BOOLEAN(WINAPI* genRandom)(PVOID, ULONG);  // RtlGenRandom
};

LoadedTable<ProfileApi, 2> LoadProfileApi() {
  LoadedTable<ProfileApi, 2> table;
  table.modules[0] = LoadSystemLibrary(L"advapi32.dll");
  table.modules[1] = LoadSystemLibrary(L"userenv.dll");
  table.Bound(table.modules[0] && table.modules[1] &&
                  Bind(table.modules[0].get(), "OpenProcessToken", table.api.openProcessToken) &&
                  Bind(table.modules[0].get(), "SystemFunction036", table.api.genRandom) &&
                  Bind(table.modules[1].get(), "GetUserProfileDirectoryW", table.api.getUserProfileDirectory),
              "ADVAPI32.dll or USERENV.dll");
  return table;
}

// A folder's handle that is the folder itself: not a link or junction, which
// would put the state where whoever made it chose.
bool IsOwnFolder(const std::wstring& path) {
  const tirvex::win32::UniqueHandle folder(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  return folder && GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The user's own folder for the state, "PROFILE\AppData\Local\Tirvex\": the
// profile of the user the process token names (a service under LocalSystem
// gets the system profile's), never one an environment variable names; made
// when it is missing, with the access of the folder it is in (the user's,
// SYSTEM's and the administrators'). Empty when there is none.
std::string StateFolder() {
  const ProfileApi* api = LoadOnce<LoadProfileApi>(nullptr);
  HANDLE raw = nullptr;
  if (api == nullptr || !api->openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const tirvex::win32::UniqueHandle token(raw);
  wchar_t profile[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!api->getUserProfileDirectory(token.get(), profile, &size) || size == 0 || size > MAX_PATH) return {};
  std::wstring folder(profile);
  if (folder.empty() || !IsOwnFolder(folder)) return {};
  for (const wchar_t* part : {L"\\AppData", L"\\AppData\\Local", L"\\AppData\\Local\\Tirvex"}) {
    const std::wstring path = folder + part;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    if (!IsOwnFolder(path)) return {};
  }
  folder += L"\\AppData\\Local\\Tirvex\\";
  // The scanner's names are ANSI: a profile the code page cannot hold exactly
  // would name another folder.
  BOOL lossy = FALSE;
  char ansi[MAX_PATH * 2];
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), static_cast<int>(folder.size()),
                                         ansi, sizeof ansi, nullptr, &lossy);
  return length > 0 && !lossy ? std::string(ansi, length) : std::string();
}

// A name no other program can have picked: 128 random bits.
bool RandomName(std::string& name) {
  char hex[40];
  unsigned int parts[4];
  const ProfileApi* api = LoadOnce<LoadProfileApi>(nullptr);
  if (api == nullptr || !api->genRandom(parts, sizeof parts)) return false;
  std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", parts[0], parts[1], parts[2], parts[3]);
  name = hex;
  return true;
}

// The handle is a plain disk file, not a link, device, pipe or folder.
bool IsPlainFile(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  return GetFileType(file) == FILE_TYPE_DISK &&
         GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// At most `limit` bytes of the plain file at `path`, opened without
// following a link; false for anything else.
bool ReadPlainFile(const std::string& path, size_t limit, std::string& text) {
  const tirvex::win32::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file || !IsPlainFile(file.get())) return false;
  text.clear();
  char buffer[4096];
  DWORD got = 0;
  while (text.size() <= limit && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text.size() <= limit;
}

// What stands at `path` when it is neither a plain file nor nothing: a name
// whose attributes cannot be read is taken for none of ours (under Wine, a
// pipe or a device has none).
std::string NotAPlainFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    // A free name is as good as a plain file, since Write creates what is not there.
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
  const unsigned long long hash = Hash(list_);
  const std::string folder = StateFolder();
  if (folder.empty()) return;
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
  std::string text;
  if (!path_.empty() && ReadPlainFile(path_, kMaxStateSize, text))
    ParseServerMarks(text, list_, count_, now, retryAfter, marks);
  return marks;
}

void StateFile::Write(const ServerMarks& marks, uint64_t now) const {
  if (path_.empty()) return;
  const std::string text = FormatServerMarks(list_, marks, now);
  std::string random;
  if (!RandomName(random)) return;
  // Made anew under a name nobody could guess, and never through a link.
  const std::string temporary = path_ + "." + random + ".new";
  {
    const tirvex::win32::UniqueHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return;
    if (!IsPlainFile(file.get())) {
      DeleteFileA(temporary.c_str());
      return;
    }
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
  // FILETIME counts steps of 100 ns from 1601, so a clock set before 1970 would wrap round in the
  // subtraction; it gives 0 instead.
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
