/*
 * Gives a system error code as one line of text: the number, then the system's message where it
 * has one.
 */
#include "common/win32/system_message.h"

#include <windows.h>

namespace tirvex::tools {

std::string DescribeError(unsigned long code) {
  char* text = nullptr;
  // Without the ignore-inserts flag, a message holding %1 would want arguments that are not
  // passed.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  LocalFree(text);
  // In English, code 5 comes as "Access is denied." plus a line break and leaves as "error 5:
  // Access is denied".
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  for (char& c : message)  // one line: a report line must not be split
    if (c == '\r' || c == '\n') c = ' ';
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace tirvex::tools
