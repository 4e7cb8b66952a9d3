// The seventeen exported entry points. Only file checking and curing do any
// work; everything else is a constant answer that reads none of its
// parameters. The plug-in is built without exceptions: every failure below
// is already a result code.
#include <windows.h>

#include "include/tirvex95.h"
#include "plugin/file_check.h"
#include "plugin/identity.h"

namespace {

std::string_view FileNameText(const char* fileName) {
  return fileName != nullptr ? std::string_view(fileName) : std::string_view();
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

HXP_RESULT HXP_API HXP_Initialize(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_Uninitialize(void) { return RESULT_OK; }

int32_t HXP_API HXP_GetName(char* buffer, int32_t size) {
  return tirvex::CopyToBuffer(buffer, size, tirvex::kDisplayName);
}
int32_t HXP_API HXP_GetVersion(char* buffer, int32_t size) {
  return tirvex::CopyToBuffer(buffer, size, tirvex::kVersionText);
}

HXP_RESULT HXP_API HXP_SetCfgData(HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_GetCfgData(HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_GetStatus(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_Setup(void) { return RESULT_NOT_SUPPORTED; }

HXP_RESULT HXP_API HXP_MemoryChecking(void) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_FileChecking(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_StreamChecking(void) { return RESULT_NOT_SUPPORTED; }

HXP_RESULT HXP_API HXP_CheckFile(const char* fileName, HXP_VALUE) {
  return tirvex::CheckFile(FileNameText(fileName));
}
HXP_RESULT HXP_API HXP_CureFile(const char* fileName, HXP_VALUE) {
  return tirvex::CureFile(FileNameText(fileName));
}

HXP_RESULT HXP_API HXP_CheckMemory(HXP_VALUE, HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CureMemory(HXP_VALUE, HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CheckStream(IStream*, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CureStream(IStream*, IStream*, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }

}  // extern "C"
