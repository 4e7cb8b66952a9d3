/*
 * Fills one table with the Winsock functions the clamd engine calls, all found by name in
 * WS2_32.dll. Load does the work and LoadOnce hands out its result.
 */
#include "engines/clamd/winsock_api.h"

#include <string>

#include "engines/clamd/system_library.h"

namespace mdl32cli {
namespace {

using Loaded = LoadedTable<WinsockApi>;

Loaded Load() {
  Loaded loaded;
  // A failed load returns here with its reason in loaded.error and no function bound.
  if (!LoadSystemLibrary(L"ws2_32.dll", "WS2_32.dll", loaded.modules[0], loaded.error)) return loaded;
  const HMODULE m = loaded.modules[0].get();
  WinsockApi& a = loaded.api;
  // The && chain stops at the first name that fails, so a single result covers the whole table.
  loaded.Bound(Bind(m, "WSAStartup", a.WSAStartup) && Bind(m, "WSACleanup", a.WSACleanup) &&
               Bind(m, "WSAGetLastError", a.WSAGetLastError) && Bind(m, "getaddrinfo", a.getaddrinfo) &&
               Bind(m, "freeaddrinfo", a.freeaddrinfo) && Bind(m, "socket", a.socket) &&
               Bind(m, "ioctlsocket", a.ioctlsocket) && Bind(m, "connect", a.connect) &&
               Bind(m, "select", a.select) && Bind(m, "getsockopt", a.getsockopt) &&
               Bind(m, "send", a.send) && Bind(m, "recv", a.recv) && Bind(m, "closesocket", a.closesocket),
               "WS2_32.dll");
  return loaded;
}

}  // namespace

const WinsockApi* Winsock(std::string* error) { return LoadOnce<Load>(error); }

tirvex::win32::UniqueModule HoldWinsock() { return LoadSystemLibrary(L"ws2_32.dll"); }

}  // namespace mdl32cli
