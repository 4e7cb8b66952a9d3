// Winsock, loaded when the clamd engine first needs it rather than at every
// start of the scanner: the built-in engine never opens a socket, and under
// Wine loading WS2_32.dll costs each start most of a millisecond. The
// scanner calls Winsock only through this table.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "common/win32/unique_any.h"

namespace mdl32cli {

struct WinsockApi {
  decltype(&::WSAStartup) WSAStartup;
  decltype(&::WSACleanup) WSACleanup;
  decltype(&::WSAGetLastError) WSAGetLastError;
  decltype(&::getaddrinfo) getaddrinfo;
  decltype(&::freeaddrinfo) freeaddrinfo;
  decltype(&::socket) socket;
  decltype(&::ioctlsocket) ioctlsocket;
  decltype(&::connect) connect;
  decltype(&::select) select;
  decltype(&::getsockopt) getsockopt;
  decltype(&::send) send;
  decltype(&::recv) recv;
  decltype(&::closesocket) closesocket;
};

// The table, or nullptr when WS2_32.dll (from the system folder only) cannot
// be loaded or lacks a function; then `error` says why. Loaded once, freed
// as the process ends; a thread that may outlive that (the name lookup's)
// holds a reference of its own, from HoldWinsock().
const WinsockApi* Winsock(std::string* error = nullptr);
tirvex::win32::UniqueModule HoldWinsock();

// A socket of the loaded Winsock in the one owner template.
struct LoadedSocketTraits {
  using Type = SOCKET;
  static constexpr Type kNone = INVALID_SOCKET;
  static bool IsValid(Type value) { return value != INVALID_SOCKET; }
  static void Close(Type value) { Winsock()->closesocket(value); }  // only made once Winsock is loaded
};
using LoadedSocket = tirvex::win32::UniqueAny<LoadedSocketTraits>;

// FD_ISSET without its import.
inline bool InSet(SOCKET socket, const fd_set& set) {
  for (u_int i = 0; i < set.fd_count; ++i)
    if (set.fd_array[i] == socket) return true;
  return false;
}

}  // namespace mdl32cli
