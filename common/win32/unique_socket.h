// A Winsock socket in the one owner template, for the programs that talk to
// a server (the plug-in itself never opens a socket).
#pragma once

#include <winsock2.h>

#include "common/win32/unique_any.h"

namespace tirvex::tools {

struct SocketTraits {
  using Type = SOCKET;
  static constexpr Type kNone = INVALID_SOCKET;
  static bool IsValid(Type value) { return value != INVALID_SOCKET; }
  static void Close(Type value) { closesocket(value); }
};

using UniqueSocket = win32::UniqueAny<SocketTraits>;

}  // namespace tirvex::tools
