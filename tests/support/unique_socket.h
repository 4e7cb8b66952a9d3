// A Winsock socket in the one owner template, for the tests' own servers and
// clients (the plug-in never opens a socket; the scanner owns its sockets
// through the Winsock it loads).
#pragma once

#include <winsock2.h>

#include "common/win32/unique_any.h"

namespace tirvex::test_support {

struct SocketTraits {
  using Type = SOCKET;
  static constexpr Type kNone = INVALID_SOCKET;
  static bool IsValid(Type value) { return value != INVALID_SOCKET; }
  static void Close(Type value) { closesocket(value); }
};

using UniqueSocket = win32::UniqueAny<SocketTraits>;

}  // namespace tirvex::test_support
