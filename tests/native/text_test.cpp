/*
 * Checks a string type that counts its bytes, so a NUL is plain content, and that reports a failed
 * allocation through ok() instead of an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/text.h"

namespace {

using tirvex::Text;

TEST(Text, AppendsResizesAndMoves) {
  Text text("abc");
  text.Append(3, 'x').Append("").Append(std::string_view("\0z", 2));
  EXPECT_EQ(text.view(), std::string_view("abcxxx\0z", 8));
  EXPECT_EQ(text.c_str()[text.size()], '\0');
  text.Resize(2);
  EXPECT_EQ(text.view(), "ab");
  // Positions 2 and 3 once held 'c' and 'x'; growing fills them with zeros rather than bringing
  // those back.
  text.Resize(4);
  EXPECT_EQ(text.view(), std::string_view("ab\0\0", 4));

  std::string big(100000, 'q');
  Text grown;
  for (int i = 0; i < 10; ++i) grown.Append(big);
  EXPECT_EQ(grown.size(), 1000000u);
  EXPECT_TRUE(grown.ok());

  Text moved(std::move(grown));
  EXPECT_EQ(moved.size(), 1000000u);
  EXPECT_TRUE(grown.empty());
  EXPECT_STREQ(grown.c_str(), "");
  // A moved-from text can be assigned to again.
  grown = std::move(moved);
  EXPECT_EQ(grown.size(), 1000000u);
}

TEST(Text, AFailedAllocationIsAValueAndSticks) {
  Text text("keep");
  text.Resize(static_cast<size_t>(-1) / 2);
  EXPECT_FALSE(text.ok());
  // A small append after the failure neither clears it nor adds its bytes.
  text.Append("more");
  EXPECT_FALSE(text.ok());
  EXPECT_EQ(text.view(), "keep");  // what was there stays readable
}

TEST(Text, EmptyTextIsUsable) {
  Text empty;
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty.data()[0], '\0');
}

}  // namespace
