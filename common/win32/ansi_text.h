// Between the ANSI text of the host's interface and the UTF-16 names the
// system takes.
#pragma once

#include <string_view>

#include "common/text.h"

namespace tirvex::win32 {

// The text in UTF-16, by the ANSI code page. Check ok() before use: it is
// false when memory ran out, and also when the conversion failed (a text
// longer than the system takes, bytes the code page cannot map).
WideText ToWide(std::string_view ansi);

enum class AnsiConversion {
  kExact,        // `ansi` holds the text
  kNotAnsi,      // the code page cannot hold it exactly
  kOutOfMemory,  // it could, but memory ran out
};

// The text in the ANSI code page; kNotAnsi when the code page cannot hold it
// exactly: where it lacks a character the system would put in a look-alike
// ("Ωmega" becomes "Omega"), which names another file or folder.
AnsiConversion ToExactAnsi(std::wstring_view wide, Text& ansi);

}  // namespace tirvex::win32
