/*
 * Checks how marks on clamd servers are stored as text, how they order the servers to try, and how
 * a database date is read from a version reply. A ServerMarks vector holds one entry per server,
 * by index: FormatServerMarks writes it along with the server list, ParseServerMarks reads it
 * back, and TryOrder turns it into a sequence of indexes. The current time is an argument of these
 * calls, so the tests make marks expire by passing a later time instead of waiting.
 */
#include <gtest/gtest.h>

#include "engines/clamd/database_age.h"
#include "engines/clamd/server_state.h"

namespace mdl32cli {
namespace {

// The texts below spell out times as kNow plus an offset, such as 1797400020 for kNow + 20, so a
// new kNow means new literals too.
constexpr uint64_t kNow = 1797400000;
constexpr char kList[] = "a:1,b:2,c:3";

TEST(ServerState, WhatIsWrittenIsReadBack) {
  ServerMarks marks(3);
  marks[1] = {kNow + 20, "no connection within 5 s"};
  // Already past at kNow, so the formatter drops it; the mark that stays keeps its own index, 1.
  marks[2] = {kNow - 1, "ran out"};  // not written
  const std::string text = FormatServerMarks(kList, marks, kNow);
  EXPECT_EQ(text, "mdl32cli clamd state 1\nlist a:1,b:2,c:3\nmark 1 1797400020 no connection within 5 s\n");
  ServerMarks read;
  // The 3 is the number of servers, and 30 is how many seconds ahead a mark may reach; 20 fits.
  // The empty vector comes back with one entry per server.
  ASSERT_TRUE(ParseServerMarks(text, kList, 3, kNow, 30, read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_FALSE(read[0].Marked(kNow));
  EXPECT_TRUE(read[1].Marked(kNow));
  EXPECT_EQ(read[1].reason, "no connection within 5 s");
  EXPECT_FALSE(read[2].Marked(kNow));
  // Once its time has passed, a mark is gone.
  ASSERT_TRUE(ParseServerMarks(text, kList, 3, kNow + 20, 30, read));
  // The end time itself no longer counts as marked, and an expired mark does not make the text
  // invalid.
  EXPECT_FALSE(read[1].Marked(kNow + 20));
}

// Damaged, foreign or out of bounds: ignored as a whole, every server up.
TEST(ServerState, AFileToIgnoreLeavesEveryServerUp) {
  const std::string head = "mdl32cli clamd state 1\nlist a:1,b:2,c:3\n";
  // Cases that start with head have a valid version and list, so what follows head is the reason
  // for the refusal. The last literal is split after \x7f because E is a hex digit and would join
  // the escape.
  const std::string cases[] = {
      "",
      "mdl32cli clamd state 3\nlist a:1,b:2,c:3\n",
      head + "refused 0 1797400010 100\n",                  // version 1 has no refusals
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 0 1797400010 0\n",
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 0 1797400010 10x\n",
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 0 1797400010 \n",
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 3 1797400010 100\n",
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 0 1797400010 100\nrefused 0 1797400010 50\n",
      "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nrefused 0 1797403601 100\n",  // beyond an hour
      "mdl32cli clamd state 1\nlist a:1,b:2\n",               // another list
      head + "mark 0 1797400010 refused",                     // cut short: no line end
      head + "mark 3 1797400010 refused\n",                   // no such server
      head + "mark 0 1797400010 refused\nmark 0 1797400011 refused\n",
      head + "mark 0 1797400031 refused\n",                   // further ahead than retry_after
      head + "mark 0 99999999999999999999 refused\n",
      head + "mark 0 1797400010 \n",                          // no reason
      head + "mark 0 1797400010 " + std::string(201, 'x') + "\n",
      head + "mark 0 1797400010 bad\tbyte\n",
      head + "mark -1 1797400010 refused\n",
      head + "mark 0 1797400010 refused\ngarbage\n",
      head + std::string(kMaxStateSize, '\n'),
      std::string("\x7f" "ELF\x01\x01\x01\n", 8),
  };
  for (const std::string& text : cases) {
    // Filled with marks that are still running, to show that a failed parse clears what the caller
    // passed in as well as returning false.
    ServerMarks marks(3, ServerMark{kNow + 5, "left over"});
    EXPECT_FALSE(ParseServerMarks(text, kList, 3, kNow, 30, marks)) << text;
    ASSERT_EQ(marks.size(), 3u);
    for (const ServerMark& mark : marks) EXPECT_FALSE(mark.Marked(kNow)) << text;
  }
  ServerMarks marks;
  // Both limits are inclusive here: 2 is the last index of three servers, and 30 seconds ahead is
  // accepted where 31 was refused above.
  EXPECT_TRUE(ParseServerMarks(head + "mark 2 1797400030 refused\n", kList, 3, kNow, 30, marks));
  // A reason of 303 bytes is cut to the limit, and a line break becomes '?', since a raw one would
  // split the mark's line in two.
  EXPECT_EQ(StateReason(std::string("a\nb") + std::string(300, 'c')).size(), kMaxReasonSize);
  EXPECT_EQ(StateReason("a\nb"), "a?b");
}

// A refusal for size is written as version 2 beside a mark of the same
// server; without refusals the file stays version 1, which older scanners read.
TEST(ServerState, ARefusalForSizeIsReadBackAndOnlyItIsVersion2) {
  ServerMarks marks(3);
  marks[0].refusedSize = 26214400;
  marks[0].refusedUntil = kNow + kSizeRefusalSeconds;
  marks[0].until = kNow + 20;
  marks[0].reason = "it answered 'x ERROR'";
  const std::string text = FormatServerMarks(kList, marks, kNow);
  EXPECT_EQ(text, "mdl32cli clamd state 2\nlist a:1,b:2,c:3\nmark 0 1797400020 it answered 'x ERROR'\n"
                  "refused 0 1797403600 26214400\n");
  ServerMarks read;
  ASSERT_TRUE(ParseServerMarks(text, kList, 3, kNow, 30, read));
  EXPECT_TRUE(read[0].Marked(kNow));
  EXPECT_TRUE(read[0].Refuses(26214400, kNow));
  // The refused size is itself the threshold: 26214400 is refused, one byte less is not.
  EXPECT_FALSE(read[0].Refuses(26214399, kNow));
  EXPECT_FALSE(read[1].Refuses(UINT64_MAX, kNow));
  // The mark runs out before the refusal, which then stands alone.
  ASSERT_TRUE(ParseServerMarks(text, kList, 3, kNow + 25, 30, read));
  EXPECT_FALSE(read[0].Marked(kNow + 25));
  // MarkedFor takes in both kinds: at kNow + 25 the mark (until kNow + 20) is over, but the
  // refusal still holds for 30000000 bytes and not for 1000.
  EXPECT_TRUE(read[0].MarkedFor(30000000, kNow + 25));
  EXPECT_FALSE(read[0].MarkedFor(1000, kNow + 25));
  EXPECT_EQ(FormatServerMarks(kList, read, kNow + 25).substr(0, 23), "mdl32cli clamd state 2\n");
  ASSERT_TRUE(ParseServerMarks(text, kList, 3, kNow + kSizeRefusalSeconds, 30, read));
  EXPECT_FALSE(read[0].Refuses(UINT64_MAX, kNow + kSizeRefusalSeconds));
  EXPECT_EQ(FormatServerMarks(kList, read, kNow + kSizeRefusalSeconds), "mdl32cli clamd state 1\nlist a:1,b:2,c:3\n");
}

// A server that refused a size is tried last for files that large only.
TEST(ServerState, ARefusalOrdersLargeFilesOnly) {
  ServerMarks marks(3);
  marks[0].refusedSize = 1 << 20;
  marks[0].refusedUntil = kNow + 10;
  marks[2] = {kNow + 10, "no connection within 5 s"};
  EXPECT_EQ(TryOrder(3, 0, marks, kNow, 1000), (std::vector<size_t>{0, 1, 2}));
  // Servers 0 and 2 both go behind server 1 and keep their order between themselves.
  EXPECT_EQ(TryOrder(3, 0, marks, kNow, 1 << 20), (std::vector<size_t>{1, 0, 2}));
  EXPECT_EQ(TryOrder(3, 0, marks, kNow + 10, 1 << 20), (std::vector<size_t>{0, 1, 2}));
}

TEST(ServerState, MarkedServersAreTriedLastNeverLeftOut) {
  const struct {
    size_t first;
    std::vector<size_t> marked;
    std::vector<size_t> order;
  } cases[] = {
      {0, {}, {0, 1, 2, 3}},
      {2, {}, {2, 3, 0, 1}},
      {0, {0}, {1, 2, 3, 0}},
      {3, {0, 3}, {1, 2, 3, 0}},
      {1, {0, 1, 2, 3}, {1, 2, 3, 0}},
  };
  // The order is a rotation from first, with marked servers moved behind the others and the
  // sequence otherwise kept. First 3 with 0 and 3 marked: 3,0,1,2 becomes 1,2 and then 3,0. With
  // all marked, the plain rotation remains.
  for (const auto& c : cases) {
    ServerMarks marks(4);
    for (size_t index : c.marked) marks[index] = {kNow + 10, "refused"};
    EXPECT_EQ(TryOrder(4, c.first, marks, kNow), c.order) << c.first;
  }
}

TEST(DatabaseDate, FromTheVersionAnswer) {
  DatabaseDate database;
  ASSERT_TRUE(ParseDatabaseDate("ClamAV 1.4.6/27490/Wed Dec 17 09:31:02 2026", database));
  EXPECT_EQ(database.version, 27490u);
  EXPECT_EQ(database.date, "Wed Dec 17 09:31:02 2026");
  EXPECT_EQ(database.seconds, CivilSeconds(2026, 12, 17, 9, 31, 2));
  // A one-digit day is padded with a second space, which the parser must accept.
  ASSERT_TRUE(ParseDatabaseDate("ClamAV 0.103.8/26800/Thu Jan  5 08:07:06 2023", database));
  EXPECT_EQ(database.seconds, CivilSeconds(2023, 1, 5, 8, 7, 6));
  EXPECT_EQ(CivilSeconds(1970, 1, 1, 0, 0, 0), 0);
  // One second into the day after 29 February 2000: 11017 days of 86400 seconds, plus 1, so the
  // leap day must be counted.
  EXPECT_EQ(CivilSeconds(2000, 3, 1, 0, 0, 1), 951868801);
  for (const char* reply : {"ClamAV 1.4.6", "ClamAV 1.4.6/27490", "ClamAV 1.4.6/27490/", "ClamAV 1.4.6//Wed Dec 17 09:31:02 2026",
                            "ClamAV 1.4.6/x/Wed Dec 17 09:31:02 2026", "ClamAV 1.4.6/27490/Wed Dez 17 09:31:02 2026",
                            "ClamAV 1.4.6/27490/Wed Dec 17 25:31:02 2026", "ClamAV 1.4.6/27490/Wed Dec 17 09:31:02 2026 x"})
    EXPECT_FALSE(ParseDatabaseDate(reply, database)) << reply;
  EXPECT_EQ(AgeText(86400 * 3 / 2), "1.5 days");
}

TEST(DatabaseDate, HowFarAheadInTheUnitThatFits) {
  // The unit changes with the size: exactly 86400 seconds already reads as "1.0 days", not as 24
  // hours.
  const std::pair<int64_t, const char*> cases[] = {
      {25 * 60, "25 minute(s)"}, {5 * 3600, "5.0 hours"}, {86400, "1.0 days"}, {400LL * 86400, "400.0 days"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(AheadText(seconds), text) << seconds;
}

}  // namespace
}  // namespace mdl32cli
