#include "common/win32/system_message.h"

#include <windows.h>

namespace tirvex::tools {
namespace {

// Words for codes the system may have none for (Wine has few): what a user
// meets opening a name that is no file. On Windows they only stand in where
// FormatMessage finds no text of its own, so its words are never replaced.
const char* PlainText(unsigned long code) {
  switch (code) {
    case 433: return "not a file: a socket, or a device that is not there";  // ERROR_NO_SUCH_DEVICE
    case ERROR_CANT_ACCESS_FILE: return "the file cannot be accessed (a socket or a reparse point of an unknown kind)";
    case ERROR_PIPE_BUSY: return "a pipe, not a file";
    default: return "";
  }
}

}  // namespace

std::string DescribeError(unsigned long code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = PlainText(code);
  for (char& c : message)  // one line: a report line must not be split
    if (c == '\r' || c == '\n') c = ' ';
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace tirvex::tools
