/* The plug-in's export table as a host binds it, for C++: each entry point's
 * name, ordinal and argument bytes, in the order of the interface. The
 * linker's own copy is plugin/Tirvex95.def; a test holds the two alike. */
#pragma once

#include <cstddef>

#include "include/tirvex95.h"

namespace tirvex {

struct HxpExport {
  const char* name;
  int ordinal;
  int argumentBytes;  // what the stdcall callee removes from the stack
};

/* Where each entry point stands in kHxpExports. */
enum HxpEntry : size_t {
  kHxpInitialize, kHxpUninitialize, kHxpGetName, kHxpGetVersion, kHxpSetCfgData, kHxpGetCfgData,
  kHxpGetStatus, kHxpSetup, kHxpMemoryChecking, kHxpFileChecking, kHxpStreamChecking, kHxpCheckFile,
  kHxpCureFile, kHxpCheckMemory, kHxpCureMemory, kHxpCheckStream, kHxpCureStream, kHxpExportCount
};

inline constexpr HxpExport kHxpExports[kHxpExportCount] = {
    {"HXP_Initialize", 17, 0},  {"HXP_Uninitialize", 16, 0},   {"HXP_GetName", 15, 8},
    {"HXP_GetVersion", 14, 8},  {"HXP_SetCfgData", 13, 8},     {"HXP_GetCfgData", 12, 8},
    {"HXP_GetStatus", 11, 0},   {"HXP_Setup", 10, 0},          {"HXP_MemoryChecking", 9, 0},
    {"HXP_FileChecking", 8, 0}, {"HXP_StreamChecking", 7, 0},  {"HXP_CheckFile", 6, 8},
    {"HXP_CureFile", 5, 8},     {"HXP_CheckMemory", 4, 12},    {"HXP_CureMemory", 3, 12},
    {"HXP_CheckStream", 2, 8},  {"HXP_CureStream", 1, 12},
};

/* The ordinals run 17 to 1, the reverse of the interface's order. */
constexpr bool OrdinalsReversed() {
  for (size_t i = 0; i < kHxpExportCount; ++i)
    if (kHxpExports[i].ordinal != static_cast<int>(kHxpExportCount - i)) return false;
  return true;
}
static_assert(OrdinalsReversed(), "ordinal 17 is HXP_Initialize, ordinal 1 HXP_CureStream");

}  // namespace tirvex
