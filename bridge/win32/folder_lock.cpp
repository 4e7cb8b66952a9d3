#include "bridge/win32/folder_lock.h"

#include <cstdint>

#include "bridge/win32/file_identity.h"
#include "common/win32/deadline.h"
#include "common/win32/process_launcher.h"

namespace tirvex::win32 {
namespace {

constexpr wchar_t kGlobal[] = L"Global\\";
constexpr wchar_t kLocal[] = L"Local\\";
constexpr wchar_t kBaseName[] = L"Tirvex95.Run.";
constexpr wchar_t kJobSuffix[] = L".Job";

// Room for the longest name: a namespace, the base, "Id.", 8 + 1 + 32 digits,
// the job's suffix.
constexpr size_t kNameSize = 96;

class NameBuilder {
 public:
  void Add(const wchar_t* text) {
    while (*text != L'\0' && length_ + 1 < kNameSize) name_[length_++] = *text++;
    name_[length_] = L'\0';
  }
  void AddHex(uint64_t value, int digits) {
    for (int digit = digits - 1; digit >= 0 && length_ + 1 < kNameSize; --digit)
      name_[length_++] = L"0123456789abcdef"[(value >> (4 * digit)) & 15];
    name_[length_] = L'\0';
  }
  const wchar_t* c_str() const { return name_; }

 private:
  wchar_t name_[kNameSize] = {};
  size_t length_ = 0;
};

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

// The mutex's name without its namespace. By identity this costs one open,
// one or two queries and a close of the folder per check, which is what
// makes every name of the folder one lock. By spelling it costs nothing
// beyond the hash, but one folder reached by two names is two locks: the
// fallback for a folder that cannot be opened for its attributes (denied,
// or gone), which no identity can name.
void AddFolderKey(const WorkFolder& folder, NameBuilder& name) {
  FileIdentity identity;
  const UniqueHandle opened = OpenForAttributes(folder.path());
  if (opened && ReadIdentity(opened.get(), identity)) {
    name.Add(L"Id.");
    name.AddHex(identity.volume, 8);
    name.Add(L".");
    for (int i = 15; i >= 0; --i) name.AddHex(identity.id[i], 2);
    return;
  }
  name.Add(L"Name.");
  name.AddHex(FolderHash(folder.path()), 16);
}

// Every account may wait for and release the mutex, and nothing more, so
// that a service's mutex and a user's are open to each other. Whoever could
// hold it for long can as well write the folder's report: this gives nobody
// a power they lack.
class OpenToAll {
 public:
  OpenToAll() {
    DWORD sidSize = sizeof sid_;
    ok_ = CreateWellKnownSid(WinWorldSid, nullptr, sid_, &sidSize) &&
          InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof acl_, ACL_REVISION) &&
          AddAccessAllowedAce(reinterpret_cast<ACL*>(acl_), ACL_REVISION, SYNCHRONIZE | MUTEX_MODIFY_STATE, sid_) &&
          InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  }
  OpenToAll(const OpenToAll&) = delete;
  OpenToAll& operator=(const OpenToAll&) = delete;
  // Null (the creator's default access) when the descriptor could not be made.
  SECURITY_ATTRIBUTES* get() { return ok_ ? &attributes_ : nullptr; }

 private:
  alignas(DWORD) BYTE sid_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool ok_ = false;
};

enum class Taken { kOwned, kAbandoned, kNotMade, kTimedOut };

Taken Take(const wchar_t* space, const NameBuilder& key, SECURITY_ATTRIBUTES* access, DWORD timeoutMs,
           UniqueHandle& mutex) {
  NameBuilder name;
  name.Add(space);
  name.Add(key.c_str());
  // Asking for it initially owned spares the wait when nobody else has it,
  // which is the usual case: the mutex only lives while some run holds it.
  mutex.reset(CreateMutexExW(access, name.c_str(), CREATE_MUTEX_INITIAL_OWNER, SYNCHRONIZE | MUTEX_MODIFY_STATE));
  if (!mutex) return Taken::kNotMade;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return Taken::kOwned;
  const DWORD waited = WaitForSingleObject(mutex.get(), timeoutMs);
  if (waited == WAIT_ABANDONED) return Taken::kAbandoned;
  return waited == WAIT_OBJECT_0 ? Taken::kOwned : Taken::kTimedOut;
}

// The name of the job of a run under the mutex of `space`.
NameBuilder JobName(const wchar_t* space, const NameBuilder& key) {
  NameBuilder name;
  name.Add(space);
  name.Add(key.c_str());
  name.Add(kJobSuffix);
  return name;
}

}  // namespace

bool FolderLock::Acquire(const WorkFolder& folder, DWORD timeoutMs) {
  NameBuilder key;
  key.Add(kBaseName);
  AddFolderKey(folder, key);
  OpenToAll access;

  // Global\ first, then Local\, always in this order, so that two hosts
  // never wait for each other's second. Global\ is refused to some hosts
  // (ERROR_ACCESS_DENIED in a sandbox, or a name someone else made for
  // another kind of object): they go on with the session's lock alone. In
  // session 0 both names are one mutex, which the thread then owns twice and
  // releases twice.
  const Deadline deadline(timeoutMs);
  const Taken global = Take(kGlobal, key, access.get(), deadline.Left(), global_);
  if (global == Taken::kTimedOut) return false;
  globalOwned_ = global == Taken::kOwned || global == Taken::kAbandoned;
  if (!globalOwned_) global_.reset();

  const Taken local = Take(kLocal, key, access.get(), deadline.Left(), local_);
  localOwned_ = local == Taken::kOwned || local == Taken::kAbandoned;
  if (!localOwned_) return false;

  // A host that died holding the folder left its run's job to the system,
  // which ends it with the host's last handle; what the system has not yet
  // ended is ended here, and the report is not touched before it is gone.
  // Nothing is said: the check simply goes on. A run that will not end in
  // time leaves this check without a verdict, never with the dead run's.
  if ((global == Taken::kAbandoned || local == Taken::kAbandoned) &&
      !(EndAbandonedRun(JobName(kGlobal, key).c_str(), deadline.Left()) &&
        EndAbandonedRun(JobName(kLocal, key).c_str(), deadline.Left())))
    return false;

  const NameBuilder job = JobName(globalOwned_ ? kGlobal : kLocal, key);
  lstrcpynW(runName_, job.c_str(), static_cast<int>(sizeof runName_ / sizeof runName_[0]));
  return true;
}

FolderLock::~FolderLock() {
  if (localOwned_) ReleaseMutex(local_.get());
  if (globalOwned_) ReleaseMutex(global_.get());
}

}  // namespace tirvex::win32
