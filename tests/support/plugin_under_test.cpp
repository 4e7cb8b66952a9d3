/*
 * The constructor does all the loading; if that fails, it keeps the error and both function
 * pointers stay null.
 */
#include "tests/support/plugin_under_test.h"

namespace tirvex::test_support {

PluginUnderTest::PluginUnderTest() : module_(LoadLibraryA("Tirvex95.HXP")) {
  if (!module_) {
    loadError_ = GetLastError();
    return;
  }
  check = Get<HXP_CheckFile_Fn>("HXP_CheckFile");
  cure = Get<HXP_CureFile_Fn>("HXP_CureFile");
}

}  // namespace tirvex::test_support
