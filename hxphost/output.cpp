/*
 * Sends each line down one of two paths, chosen by whether the stream's standard handle is a
 * console: Unicode straight to the console, or ANSI bytes through stdio. The public functions
 * escape the text, and Write adds the control characters around it unescaped.
 */
#include "hxphost/output.h"

#include <windows.h>

#include <string>

#include "hxphost/ansi_text.h"

namespace hxphost {
namespace {

HANDLE Console(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file, which is what tells them from a console.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console's handle for `stream`, or null when it is no console; asked
// once, not per line.
HANDLE ConsoleOf(std::FILE* stream) {
  static const HANDLE output = Console(STD_OUTPUT_HANDLE), error = Console(STD_ERROR_HANDLE);
  return stream == stderr ? error : output;
}

void Write(std::FILE* stream, const std::wstring& raw, const std::wstring& text, const wchar_t* end) {
  const HANDLE console = ConsoleOf(stream);
  if (console) {
    // WriteConsoleW bypasses stdio's buffer, so text still waiting there has to go out first to
    // keep its place.
    std::fflush(stream);
    const std::wstring whole = raw + text + end;
    DWORD written = 0;
    WriteConsoleW(console, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    return;
  }
  std::string ansi;
  // Narrowed without conversion, so `raw` and `end` must stay ASCII, as "\r" and "\n" are.
  for (const wchar_t c : raw) ansi += static_cast<char>(c);
  ansi += Printable(text);
  for (const wchar_t* c = end; *c; ++c) ansi += static_cast<char>(*c);
  std::fwrite(ansi.data(), 1, ansi.size(), stream);
}

}  // namespace

void PrintLine(std::FILE* stream, std::wstring_view line) {
  Write(stream, std::wstring(), Escaped(line), L"\n");
}

void PrintLine(std::FILE* stream, std::string_view ansiLine) { PrintLine(stream, Widen(ansiLine)); }

void DrawOver(std::FILE* stream, std::wstring_view line) {
  if (ConsoleOf(stream)) Write(stream, L"\r", Escaped(line), L"");
}

}  // namespace hxphost
