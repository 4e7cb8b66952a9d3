#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/identity.h"

namespace {

constexpr char kMarker = '\x7E';

// A size that does not count the NUL: size N writes at most N bytes of text
// and a NUL; no buffer or a size of 0 or less writes nothing. The result is
// what was copied, or the whole length when nothing was.
struct CopyCase {
  std::string_view text;
  bool nullBuffer;
  int32_t size;
  std::string written;  // without the NUL; "" with bytesWritten 0 means nothing
  int bytesWritten;
  int32_t result;
};

TEST(CopyToBuffer, CopiesWithinTheSizeAndNothingBeyond) {
  const std::string_view name = tirvex::kDisplayName, version = tirvex::kVersionText;
  const CopyCase cases[] = {
      {name, true, 5, "", 0, 23},
      {name, true, -1, "", 0, 23},
      {name, false, 0, "", 0, 23},
      {name, false, -7, "", 0, 23},
      {name, false, 1, "T", 2, 1},
      {name, false, 22, "Tirvex 95(test version", 23, 22},
      {name, false, 23, "Tirvex 95(test version)", 24, 23},
      {name, false, 24, "Tirvex 95(test version)", 24, 23},
      {name, false, 39, "Tirvex 95(test version)", 24, 23},
      {version, true, 3, "", 0, 3},
      {version, false, 0, "", 0, 3},
      {version, false, -1, "", 0, 3},
      {version, false, 2, "0.", 3, 2},
      {version, false, 3, "0.1", 4, 3},
      {version, false, 39, "0.1", 4, 3},
  };
  for (const CopyCase& c : cases) {
    char buffer[40];
    std::memset(buffer, kMarker, sizeof buffer);
    const int32_t result = tirvex::CopyToBuffer(c.nullBuffer ? nullptr : buffer, c.size, c.text);
    EXPECT_EQ(result, c.result) << c.text << ", size " << c.size;
    if (c.bytesWritten > 0) {
      EXPECT_EQ(std::string(buffer, c.written.size()), c.written);
      EXPECT_EQ(buffer[c.written.size()], '\0');
    }
    for (int i = c.bytesWritten; i < 40; ++i)
      ASSERT_EQ(buffer[i], kMarker) << "byte " << i << " changed: " << c.text << ", size " << c.size;
  }
}

}  // namespace
