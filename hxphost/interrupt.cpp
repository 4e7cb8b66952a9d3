#include "hxphost/interrupt.h"

#include "common/win32/unique_any.h"

namespace hxphost {
namespace {

volatile LONG interrupted = 0;
// Made once and kept to the end: the handler may run on its thread at any
// moment after it is installed.
tirvex::win32::UniqueHandle& Event() {
  static tirvex::win32::UniqueHandle event;
  return event;
}

BOOL WINAPI OnControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  if (Event()) SetEvent(Event().get());
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  if (!Event()) Event().reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

bool Interrupted() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

HANDLE InterruptEvent() { return Event().get(); }

}  // namespace hxphost
