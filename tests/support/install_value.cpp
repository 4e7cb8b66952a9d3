#include "tests/support/install_value.h"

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

SavedInstallValue::SavedInstallValue() {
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
}

}  // namespace tirvex::test_support
