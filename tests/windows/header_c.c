/* The host header compiles as C, and its pointer types take the entry points. */
#include "include/tirvex95.h"

int HeaderCompilesAsC(void) {
  HXP_CheckFile_Fn check = HXP_CheckFile;
  HXP_GetName_Fn name = HXP_GetName;
  HXP_CureStream_Fn cureStream = HXP_CureStream;
  return check != 0 && name != 0 && cureStream != 0;
}
