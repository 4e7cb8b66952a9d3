// The install-folder registry value HKLM\<kInstallKeyPath> "<kInstallValueName>",
// written raw, and put back exactly as it was after a test or benchmark.
#pragma once

#include <windows.h>

#include <string>

#include "common/win32/unique_any.h"

namespace tirvex::test_support {

// Creates the key if needed; false if the key or the value cannot be written.
bool WriteInstallValue(DWORD type, const std::string& data);

// Saves whether the key and the value exist, and the value's type and bytes;
// the destructor makes the registry say the same again, whatever the code in
// between set or deleted.
//
// The value is one for the whole Wine prefix, and programs of one build tree
// may run there at once (two test runs, a test program started by hand, a
// benchmark): between the two, the value is this program's alone. Whoever
// saves it next, in any process, waits until it is put back. A thread takes
// its turn again at once.
class SavedInstallValue {
 public:
  SavedInstallValue();
  ~SavedInstallValue();
  SavedInstallValue(const SavedInstallValue&) = delete;
  SavedInstallValue& operator=(const SavedInstallValue&) = delete;

 private:
  win32::UniqueHandle turn_;
  bool ownsTurn_ = false;
  bool keyExisted_ = false;
  bool valueExisted_ = false;
  DWORD type_ = REG_NONE;
  std::string data_;
};

}  // namespace tirvex::test_support
