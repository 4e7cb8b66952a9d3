// File names come in as Unicode; the plug-in takes ANSI text. A name is only
// handed over when the ANSI code page holds it exactly: a best-fit
// look-alike ("Ω.com" as "O.com") would name another file.
#pragma once

#include <string>
#include <string_view>

namespace hxphost {

// The plug-in's own rule, for standard strings: false when some character
// has no exact ANSI form; `ansi` is then empty.
bool ToExactAnsi(std::wstring_view text, std::string& ansi);

// `text` with every character that could move, end or disguise a line
// (C0 and C1 controls, DEL, the line and paragraph separators, the
// direction overrides) written as "<U+000A>": a name holding a newline and
// a forged result prints as one line. Every line hxphost prints goes
// through it (output.h).
std::wstring Escaped(std::wstring_view text);

// ANSI text for messages: escaped as above, and characters the code page
// lacks become "<U+03A9>".
std::string Printable(std::wstring_view text);

// ANSI text (the plug-in's, the report's, the system's messages) as Unicode.
std::wstring Widen(std::string_view ansi);

}  // namespace hxphost
