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

// ANSI text for messages: characters the code page lacks become "<U+03A9>".
std::string Printable(std::wstring_view text);

}  // namespace hxphost
