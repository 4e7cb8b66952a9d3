// The plug-in's identity texts and the bounded copy that hands them to a host.
#pragma once

#include <cstdint>
#include <string_view>

namespace tirvex {

inline constexpr std::string_view kDisplayName = "Tirvex 95(test version)";
inline constexpr std::string_view kVersionText = "0.1";

// Copies at most `size` characters of `text` and a NUL into `buffer` and returns
// the number of characters copied. A null buffer or a size of 0 or less writes
// nothing and returns the text's length: that is how a host asks for it.
int32_t CopyToBuffer(char* buffer, int32_t size, std::string_view text);

}  // namespace tirvex
