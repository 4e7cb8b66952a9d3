#include "tests/support/install_value.h"

#include <cstdio>

#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"

namespace tirvex::test_support {

using win32::UniqueHkey;

bool WriteInstallValue(DWORD type, const std::string& data) {
  UniqueHkey key;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                         nullptr) == ERROR_SUCCESS &&
         RegSetValueExA(key.get(), kInstallValueName, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

namespace {

constexpr char kTurnName[] = "tirvex-tests-install-value";
// Longer than the longest test program holds the value; past it the test
// goes on and says so, rather than hang.
constexpr DWORD kTurnWaitMs = 30 * 60 * 1000;

}  // namespace

SavedInstallValue::SavedInstallValue() : turn_(CreateMutexA(nullptr, FALSE, kTurnName)) {
  if (turn_) {
    const DWORD waited = WaitForSingleObject(turn_.get(), kTurnWaitMs);
    // Abandoned: a program died while it held the value, and nobody put it
    // back; what it left is what is saved and put back here.
    ownsTurn_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  if (!ownsTurn_)
    std::fprintf(stderr, "the install value is used by another program of this Wine prefix (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
  UniqueHkey key;
  keyExisted_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
  if (!keyExisted_) return;
  DWORD size = 0;
  valueExisted_ = RegQueryValueExA(key.get(), kInstallValueName, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
  if (!valueExisted_) return;
  data_.resize(size);
  RegQueryValueExA(key.get(), kInstallValueName, nullptr, &type_, reinterpret_cast<BYTE*>(data_.data()), &size);
  data_.resize(size);
}

SavedInstallValue::~SavedInstallValue() {
  if (!keyExisted_) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kInstallKeyPath);
  } else if (valueExisted_) {
    WriteInstallValue(type_, data_);
  } else {
    UniqueHkey key;  // the key again, if the test deleted it, but without the value
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstallKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) == ERROR_SUCCESS)
      RegDeleteValueA(key.get(), kInstallValueName);
  }
  if (ownsTurn_) ReleaseMutex(turn_.get());
}

}  // namespace tirvex::test_support
