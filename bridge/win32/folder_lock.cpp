#include "bridge/win32/folder_lock.h"

#include <cstdint>

namespace tirvex::win32 {
namespace {

constexpr wchar_t kNamePrefix[] = L"Local\\Tirvex95.Run.";
constexpr size_t kNamePrefixLength = sizeof kNamePrefix / sizeof kNamePrefix[0] - 1;

// FNV-1a over the folder's UTF-16 units, after folding case and separators:
// "C:\Work", "c:/work" and "C:\WORK\" are one folder.
uint64_t FolderHash(const wchar_t* path) {
  wchar_t folded[MAX_PATH];
  size_t length = 0;
  for (; path[length] != L'\0' && length + 1 < MAX_PATH; ++length)
    folded[length] = path[length] == L'/' ? L'\\' : path[length];
  while (length > 0 && folded[length - 1] == L'\\') --length;
  wchar_t upper[MAX_PATH];
  const int mapped = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, folded, static_cast<int>(length), upper,
                                  MAX_PATH);
  const wchar_t* units = mapped == static_cast<int>(length) ? upper : folded;
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint16_t>(units[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

bool FolderLock::Acquire(const WorkFolder& folder, DWORD timeoutMs) {
  wchar_t name[kNamePrefixLength + 17];
  for (size_t i = 0; i < kNamePrefixLength; ++i) name[i] = kNamePrefix[i];
  uint64_t hash = FolderHash(folder.path());
  for (int digit = 15; digit >= 0; --digit, hash >>= 4)
    name[kNamePrefixLength + digit] = L"0123456789abcdef"[hash & 15];
  name[kNamePrefixLength + 16] = L'\0';

  // Asking for it initially owned spares the wait when nobody else has it,
  // which is the usual case: the mutex only lives while some run holds it.
  mutex_.reset(CreateMutexW(nullptr, TRUE, name));
  if (!mutex_) return false;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return owned_ = true;
  const DWORD waited = WaitForSingleObject(mutex_.get(), timeoutMs);
  owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  return owned_;
}

FolderLock::~FolderLock() {
  if (owned_) ReleaseMutex(mutex_.get());
}

}  // namespace tirvex::win32
