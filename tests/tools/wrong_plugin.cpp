// A plug-in that answers wrongly, for the doctor's trial check: every entry
// point is there and answers as the real one does, but HXP_CheckFile starts
// no scanner and returns the code that TIRVEX_TEST_ANSWER names. So the
// doctor must find the fault in the answer of the plug-in it loaded.
#include <windows.h>

#include <cstdlib>

#include "include/tirvex95.h"

namespace {

HXP_RESULT Answer() {
  char text[16] = {};
  const DWORD length = GetEnvironmentVariableA("TIRVEX_TEST_ANSWER", text, sizeof text);
  return length > 0 && length < sizeof text ? static_cast<HXP_RESULT>(std::atoi(text)) : RESULT_OK;
}

int32_t CopyText(const char* text, int32_t length, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return length;
  const int32_t copied = size < length ? size : length;
  CopyMemory(buffer, text, static_cast<SIZE_T>(copied));
  buffer[copied] = '\0';
  return copied;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

HXP_RESULT HXP_API HXP_Initialize(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_Uninitialize(void) { return RESULT_OK; }
int32_t HXP_API HXP_GetName(char* buffer, int32_t size) { return CopyText("Wrong plug-in", 13, buffer, size); }
int32_t HXP_API HXP_GetVersion(char* buffer, int32_t size) { return CopyText("0.0", 3, buffer, size); }
HXP_RESULT HXP_API HXP_SetCfgData(HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_GetCfgData(HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_GetStatus(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_Setup(void) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_MemoryChecking(void) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_FileChecking(void) { return RESULT_OK; }
HXP_RESULT HXP_API HXP_StreamChecking(void) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CheckFile(const char*, HXP_VALUE) { return Answer(); }
HXP_RESULT HXP_API HXP_CureFile(const char*, HXP_VALUE) { return Answer(); }
HXP_RESULT HXP_API HXP_CheckMemory(HXP_VALUE, HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CureMemory(HXP_VALUE, HXP_VALUE, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CheckStream(IStream*, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }
HXP_RESULT HXP_API HXP_CureStream(IStream*, IStream*, HXP_VALUE) { return RESULT_NOT_SUPPORTED; }

}  // extern "C"
