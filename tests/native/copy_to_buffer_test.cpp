#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/identity.h"

namespace {

constexpr char kMarker = '\x7E';

struct CopyCase {
  bool nullBuffer;
  int32_t size;
  std::string written;  // without the NUL; "" with bytesWritten 0 means nothing
  int bytesWritten;
  int32_t result;
};

void ExpectCopies(std::string_view text, const CopyCase& c) {
  char buffer[40];
  std::memset(buffer, kMarker, sizeof buffer);
  const int32_t result = tirvex::CopyToBuffer(c.nullBuffer ? nullptr : buffer, c.size, text);
  EXPECT_EQ(result, c.result) << "size " << c.size;
  if (c.bytesWritten > 0) {
    EXPECT_EQ(std::string(buffer, c.written.size()), c.written);
    EXPECT_EQ(buffer[c.written.size()], '\0');
  }
  for (int i = c.bytesWritten; i < 40; ++i)
    ASSERT_EQ(buffer[i], kMarker) << "byte " << i << " changed, size " << c.size;
}

TEST(CopyToBuffer, DisplayNameWorkedTable) {
  const CopyCase cases[] = {
      {true, 5, "", 0, 23},
      {true, -1, "", 0, 23},
      {false, 0, "", 0, 23},
      {false, -7, "", 0, 23},
      {false, 1, "T", 2, 1},
      {false, 22, "Tirvex 95(test version", 23, 22},
      {false, 23, "Tirvex 95(test version)", 24, 23},
      {false, 24, "Tirvex 95(test version)", 24, 23},
      {false, 39, "Tirvex 95(test version)", 24, 23},
  };
  for (const CopyCase& c : cases) ExpectCopies(tirvex::kDisplayName, c);
}

TEST(CopyToBuffer, VersionText) {
  const CopyCase cases[] = {
      {true, 3, "", 0, 3},       {false, 0, "", 0, 3},    {false, -1, "", 0, 3},
      {false, 1, "0", 2, 1},     {false, 2, "0.", 3, 2},  {false, 3, "0.1", 4, 3},
      {false, 39, "0.1", 4, 3},
  };
  for (const CopyCase& c : cases) ExpectCopies(tirvex::kVersionText, c);
}

TEST(CopyToBuffer, RepeatedCallsGiveTheSameBytes) {
  char first[40], again[40];
  std::memset(first, kMarker, sizeof first);
  std::memset(again, kMarker, sizeof again);
  tirvex::CopyToBuffer(first, 39, tirvex::kDisplayName);
  tirvex::CopyToBuffer(again, 39, tirvex::kDisplayName);
  tirvex::CopyToBuffer(again, 39, tirvex::kDisplayName);
  EXPECT_EQ(std::memcmp(first, again, sizeof first), 0);
}

}  // namespace
