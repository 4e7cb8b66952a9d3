#include "plugin/identity.h"

#include <cstring>

namespace tirvex {

int32_t CopyToBuffer(char* buffer, int32_t size, std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  if (buffer == nullptr || size <= 0) return length;
  const int32_t count = length <= size ? length : size;
  std::memcpy(buffer, text.data(), static_cast<size_t>(count));
  buffer[count] = '\0';  // size + 1 bytes are the caller's to provide
  return count;
}

}  // namespace tirvex
