// Ctrl-C and Ctrl-Break as a flag and an event, instead of the end of the
// process: a walk stops, ends what it started and still gives its summary.
#pragma once

#include <windows.h>

namespace hxphost {

// Installs the console handler; after it, Ctrl-C no longer ends hxphost.
void CatchInterrupts();

bool Interrupted();

// Set once Interrupted(), for waits that must wake at once; null before
// CatchInterrupts.
HANDLE InterruptEvent();

}  // namespace hxphost
