#include "engines/clamd/winsock_api.h"

#include <string>

#include "common/win32/system_message.h"

namespace mdl32cli {
namespace {

struct Loaded {
  tirvex::win32::UniqueModule module;
  WinsockApi api = {};
  bool complete = false;
  std::string error;
};

template <class Function>
bool Find(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

HMODULE LoadWinsock() { return LoadLibraryExW(L"ws2_32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

Loaded Load() {
  Loaded loaded;
  loaded.module.reset(LoadWinsock());
  if (!loaded.module) {
    loaded.error = "WS2_32.dll cannot be loaded (" + tirvex::tools::DescribeError(GetLastError()) + ")";
    return loaded;
  }
  const HMODULE m = loaded.module.get();
  WinsockApi& a = loaded.api;
  loaded.complete = Find(m, "WSAStartup", a.WSAStartup) && Find(m, "WSACleanup", a.WSACleanup) &&
                    Find(m, "WSAGetLastError", a.WSAGetLastError) && Find(m, "getaddrinfo", a.getaddrinfo) &&
                    Find(m, "freeaddrinfo", a.freeaddrinfo) && Find(m, "socket", a.socket) &&
                    Find(m, "ioctlsocket", a.ioctlsocket) && Find(m, "connect", a.connect) &&
                    Find(m, "select", a.select) && Find(m, "getsockopt", a.getsockopt) &&
                    Find(m, "send", a.send) && Find(m, "recv", a.recv) && Find(m, "closesocket", a.closesocket);
  if (!loaded.complete) loaded.error = "WS2_32.dll lacks a function the scanner needs";
  return loaded;
}

}  // namespace

const WinsockApi* Winsock(std::string* error) {
  static const Loaded loaded = Load();  // once, also when threads ask at the same time
  if (!loaded.complete && error != nullptr) *error = loaded.error;
  return loaded.complete ? &loaded.api : nullptr;
}

tirvex::win32::UniqueModule HoldWinsock() { return tirvex::win32::UniqueModule(LoadWinsock()); }

}  // namespace mdl32cli
