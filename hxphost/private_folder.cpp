/*
 * Creates a folder in the temporary folder whose access list names only the current user, and
 * deletes it again with its files. Make builds the access list, then draws random names until a
 * directory is created, and only then records the path. Remove works from that recorded path
 * alone, so it does nothing before a successful Make or when called twice.
 */
#include "hxphost/private_folder.h"

#include <windows.h>
#include <ntsecapi.h>

#include <vector>

#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

constexpr int kNameAttempts = 8;
constexpr int kRemoveAttempts = 20;
constexpr DWORD kRemovePauseMs = 50;

// The process token's user, as its own bytes.
bool CurrentUser(std::vector<unsigned char>& sid) {
  tirvex::win32::UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  DWORD size = 0;
  // Called without a buffer, this fails on purpose and only reports the size needed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<unsigned char> user(size);
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return false;
  const PSID owner = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  if (!IsValidSid(owner)) return false;
  // The SID lies inside `user`, which is freed on return, so its bytes are copied out.
  sid.assign(static_cast<unsigned char*>(owner), static_cast<unsigned char*>(owner) + GetLengthSid(owner));
  return true;
}

// One ACE, this user, full access, handed down to what is made inside;
// protected, so that the temporary folder's own ACL adds nothing.
bool OwnerOnly(std::vector<unsigned char>& sid, std::vector<unsigned char>& acl, SECURITY_DESCRIPTOR& descriptor) {
  if (!CurrentUser(sid)) return false;
  // The descriptor stores only a pointer to this list, so the caller must keep `acl` alive and
  // unresized until the folder is created.
  acl.assign(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size(), 0);
  auto* list = reinterpret_cast<ACL*>(acl.data());
  return InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
         AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                               sid.data()) &&
         InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
         SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

std::wstring RandomName() {
  unsigned char bytes[12];
  // An empty name makes Make give up rather than use one that could be guessed. Otherwise the 12
  // bytes become 24 hex digits, 0xA7 giving "a7".
  if (!RtlGenRandom(bytes, sizeof bytes)) return std::wstring();
  std::wstring name = L"hxphost-";
  for (const unsigned char b : bytes) {
    name += L"0123456789abcdef"[b >> 4];
    name += L"0123456789abcdef"[b & 15];
  }
  return name;
}

}  // namespace

bool PrivateFolder::Make() {
  Remove();
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  std::vector<unsigned char> sid, acl;
  SECURITY_DESCRIPTOR descriptor;
  if (!OwnerOnly(sid, acl, descriptor)) return false;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::wstring name = RandomName();
    if (name.empty()) return false;
    const std::wstring path = std::wstring(temp, length) + name;
    if (CreateDirectoryW(path.c_str(), &attributes)) {
      path_ = path;
      return true;
    }
    // Only a name already taken is worth another draw; other errors do not depend on the name
    // drawn.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void PrivateFolder::Remove() {
  if (path_.empty()) return;
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    WIN32_FIND_DATAW entry;
    const tirvex::win32::UniqueFindHandle find(FindFirstFileW((path_ + L"\\*").c_str(), &entry));
    if (find) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path_ + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryW(full.c_str());
        else {
          // DeleteFileW refuses a read-only file, so the attributes are reset first.
          SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(find.get(), &entry));
    }
    // A folder that is already gone counts as removed. Otherwise the next round lists the contents
    // again, up to 20 rounds with 50 ms between, about a second.
    if (RemoveDirectoryW(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
        GetLastError() == ERROR_PATH_NOT_FOUND)
      break;
    Sleep(kRemovePauseMs);
  }
  path_.clear();
}

}  // namespace hxphost
