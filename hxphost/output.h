// Every line hxphost prints, on standard output or standard error, goes
// through here, escaped by Escaped (ansi_text.h). On a console it is written
// in Unicode (WriteConsoleW), so a name outside the ANSI code page shows as
// it is. Into a pipe or a file it stays ANSI text, as before, with
// "<U+03A9>" for what the code page lacks: whoever reads it (a script, a
// redirect opened later) takes the system's ANSI code page, and a file name
// the plug-in was handed is ANSI anyway.
#pragma once

#include <cstdio>
#include <string_view>

namespace hxphost {

void PrintLine(std::FILE* stream, std::wstring_view line);
void PrintLine(std::FILE* stream, std::string_view ansiLine);
inline void PrintLine(std::string_view ansiLine) { PrintLine(stdout, ansiLine); }
inline void PrintLine(std::wstring_view line) { PrintLine(stdout, line); }

// A line drawn over the last one on a console (a carriage return first, no
// line end); nothing elsewhere.
void DrawOver(std::FILE* stream, std::wstring_view line);

}  // namespace hxphost
