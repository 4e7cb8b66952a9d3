// The install-folder registry value HKLM\<kInstallKeyPath> "<kInstallValueName>",
// written raw, and put back exactly as it was after a test or benchmark.
#pragma once

#include <windows.h>

#include <string>

namespace tirvex::test_support {

// Creates the key if needed; false if the key or the value cannot be written.
bool WriteInstallValue(DWORD type, const std::string& data);

// Saves whether the key and the value exist, and the value's type and bytes;
// the destructor makes the registry say the same again, whatever the code in
// between set or deleted.
class SavedInstallValue {
 public:
  SavedInstallValue();
  ~SavedInstallValue();
  SavedInstallValue(const SavedInstallValue&) = delete;
  SavedInstallValue& operator=(const SavedInstallValue&) = delete;

 private:
  bool keyExisted_ = false;
  bool valueExisted_ = false;
  DWORD type_ = REG_NONE;
  std::string data_;
};

}  // namespace tirvex::test_support
