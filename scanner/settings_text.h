// The bytes of a settings file as the text the settings parser reads: a file
// saved by Notepad or another editor may be ANSI, UTF-8 with or without a
// BOM, or UTF-16 in either byte order (Notepad's "Unicode").
#pragma once

#include <string>
#include <string_view>

namespace mdl32cli {

// The problem for UTF-16 with an odd number of bytes or a lone surrogate.
inline constexpr std::string_view kBrokenUtf16 =
    "it is saved as UTF-16 (Unicode) but is cut short or damaged: save it again as ANSI or UTF-8";

// The file's bytes as 8-bit text: a UTF-8 BOM is dropped, UTF-16 (with a BOM,
// or without one when the first character shows the byte order) becomes
// UTF-8, anything else is taken as it is. Line ends are kept, so lines keep
// their numbers. False (kBrokenUtf16) for UTF-16 that cannot be read.
bool DecodeSettingsText(std::string_view bytes, std::string& text, std::string& problem);

}  // namespace mdl32cli
