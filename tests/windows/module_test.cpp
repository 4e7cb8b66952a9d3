// The module as a host sees it: export table, calling convention, the
// constant answers, and parameters that must never be touched.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "include/tirvex95.h"
#include "include/tirvex95_exports.h"
#include "bridge/scanner_protocol.h"
#include "tests/support/install_value.h"
#include "tests/support/plugin_under_test.h"
#include "tests/windows/stack_probe.h"

namespace {

using tirvex::test_support::PluginUnderTest;

// The table hosts bind by; the .def's agreement with it is tested natively.
using Entry = tirvex::HxpExport;
// Binding by reference keeps the array type, so the tests can both loop over the table and index
// it with constants such as kHxpGetName; its order and those constants must agree.
constexpr const auto& kEntries = tirvex::kHxpExports;

// Each pointer type of the header fits its entry point's prototype.
#define TIRVEX_SAME_TYPE(name) static_assert(std::is_same_v<name##_Fn, decltype(&name)>, #name "_Fn")
// The macro pastes _Fn onto the name, so this line compares HXP_Initialize_Fn with
// decltype(&HXP_Initialize). The operand is unevaluated: a mismatch stops the build and nothing is
// called.
TIRVEX_SAME_TYPE(HXP_Initialize);
TIRVEX_SAME_TYPE(HXP_Uninitialize);
TIRVEX_SAME_TYPE(HXP_GetName);
TIRVEX_SAME_TYPE(HXP_GetVersion);
TIRVEX_SAME_TYPE(HXP_SetCfgData);
TIRVEX_SAME_TYPE(HXP_GetCfgData);
TIRVEX_SAME_TYPE(HXP_GetStatus);
TIRVEX_SAME_TYPE(HXP_Setup);
TIRVEX_SAME_TYPE(HXP_MemoryChecking);
TIRVEX_SAME_TYPE(HXP_FileChecking);
TIRVEX_SAME_TYPE(HXP_StreamChecking);
TIRVEX_SAME_TYPE(HXP_CheckFile);
TIRVEX_SAME_TYPE(HXP_CureFile);
TIRVEX_SAME_TYPE(HXP_CheckMemory);
TIRVEX_SAME_TYPE(HXP_CureMemory);
TIRVEX_SAME_TYPE(HXP_CheckStream);
TIRVEX_SAME_TYPE(HXP_CureStream);
#undef TIRVEX_SAME_TYPE

// All tests share one loaded module, so whatever state one test leaves in it, such as an
// Initialize or Uninitialize call, is what the next one meets.
class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = std::make_unique<PluginUnderTest>(); }
  static void TearDownTestSuite() { plugin_.reset(); }
  // A fatal failure here skips the test body, so a failed load is reported for each test instead
  // of ending in a call through a null pointer.
  void SetUp() override { ASSERT_NE(plugin_->module(), nullptr) << "LoadLibraryA: " << plugin_->loadError(); }

  static FARPROC Find(const char* name) { return plugin_->Find(name); }
  // An entry point through the header's pointer type, as a host calls it.
  template <class Fn>
  static Fn Get(const char* name) {
    return plugin_->Get<Fn>(name);
  }

  // Calls an entry point that answers a constant, measuring the stack.
  static int32_t CallConstant(const Entry& entry, const std::vector<uint32_t>& arguments) {
    uint32_t result = 0;
    // The callee pops its own arguments, so the measured count must equal the table's: two 32-bit
    // arguments give 8, none gives 0. The answer comes back separately through result.
    const int32_t removed = CallAndMeasure(reinterpret_cast<const void*>(Find(entry.name)),
                                           static_cast<int32_t>(arguments.size()), arguments.data(),
                                           &result);
    EXPECT_EQ(removed, entry.argumentBytes) << entry.name;
    return static_cast<int32_t>(result);
  }

  static std::unique_ptr<PluginUnderTest> plugin_;  // loaded once for all, as a host keeps it
};
std::unique_ptr<PluginUnderTest> ModuleTest::plugin_;

// The constant answer of every entry point that does no work.
int32_t ExpectedConstant(const std::string& name) {
  if (name == "HXP_Initialize" || name == "HXP_Uninitialize" || name == "HXP_GetStatus" ||
      name == "HXP_FileChecking")
    return RESULT_OK;
  // An unlisted name falls through to here, so a new entry point with another constant answer must
  // be added above.
  return RESULT_NOT_SUPPORTED;
}

// The four names excluded here take buffers or paths they really use. Any other name is called
// with unreadable pointers, so an entry point that starts using its arguments must join this list.
bool IsConstant(const std::string& name) {
  return name != "HXP_GetName" && name != "HXP_GetVersion" && name != "HXP_CheckFile" &&
         name != "HXP_CureFile";
}

TEST_F(ModuleTest, EveryNameAndOrdinalResolvesToTheSameFunction) {
  for (const Entry& entry : kEntries) {
    const FARPROC byName = Find(entry.name);
    const FARPROC byOrdinal = Find(MAKEINTRESOURCEA(entry.ordinal));
    // Needed before the comparison, as two failed lookups would both be null and compare equal.
    ASSERT_NE(byName, nullptr) << entry.name;
    EXPECT_EQ(byName, byOrdinal) << entry.name << " @" << entry.ordinal;
  }
  EXPECT_EQ(Find(MAKEINTRESOURCEA(18)), nullptr);
  // Neither decorated stdcall spelling may be exported; hosts look up the plain name.
  EXPECT_EQ(Find("_HXP_Initialize@0"), nullptr);
  EXPECT_EQ(Find("HXP_Initialize@0"), nullptr);
}

TEST_F(ModuleTest, CalleeRemovesItsArgumentsAndConstantsHoldAtAnyTime) {
  // Arguments that look like pointers but point at nothing readable.
  void* noAccess = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  // Any read or write of this page faults, whereas a null argument could slip through behind a
  // null check.
  ASSERT_NE(noAccess, nullptr);
  const auto poison = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(noAccess));
  const std::vector<uint32_t> poisoned = {poison, poison, poison};

  for (int round = 0; round < 3; ++round) {  // before Initialize, after it, after Uninitialize
    for (const Entry& entry : kEntries) {
      if (!IsConstant(entry.name)) continue;
      // One 4-byte slot per argument: 12 argument bytes take all three poison values, 0 take none.
      // An entry with more than 12 would need a longer poisoned list.
      const std::vector<uint32_t> arguments(poisoned.begin(),
                                            poisoned.begin() + entry.argumentBytes / 4);
      for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(CallConstant(entry, arguments), ExpectedConstant(entry.name)) << entry.name;
    }
    if (round == 0) {
      EXPECT_EQ(Get<HXP_Initialize_Fn>("HXP_Initialize")(), RESULT_OK);
      // The second call shows that initializing twice in a row also succeeds; the single
      // Uninitialize below need not match the count.
      EXPECT_EQ(Get<HXP_Initialize_Fn>("HXP_Initialize")(), RESULT_OK);
    }
    if (round == 1) { EXPECT_EQ(Get<HXP_Uninitialize_Fn>("HXP_Uninitialize")(), RESULT_OK); }
  }
  VirtualFree(noAccess, 0, MEM_RELEASE);
}

TEST_F(ModuleTest, IdentityAndFileEntryPointsRemoveEightBytes) {
  char buffer[64];
  const auto bufferArgument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
  // The size passed is 63 for a 64-byte buffer, which leaves room for the terminator whether or
  // not the callee counts it. The answer 23 is the text's length without its NUL.
  EXPECT_EQ(CallConstant(kEntries[tirvex::kHxpGetName], {bufferArgument, sizeof buffer - 1}), 23);
  EXPECT_STREQ(buffer, "Tirvex 95(test version)");
  EXPECT_EQ(CallConstant(kEntries[tirvex::kHxpGetVersion], {bufferArgument, sizeof buffer - 1}), 3);
  EXPECT_STREQ(buffer, "0.1");
  // With no buffer and size 0 the full length is still returned.
  EXPECT_EQ(CallConstant(kEntries[tirvex::kHxpGetName], {0, 0}), 23);

  // Without a configured scanner a check or cure still returns, cleanly.
  const tirvex::test_support::SavedInstallValue saved;
  // Runs after saved is constructed, so the install value is captured before its key goes.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, tirvex::kInstallKeyPath);
  const char name[] = "no-such-file.txt";
  const auto nameArgument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  EXPECT_EQ(CallConstant(kEntries[tirvex::kHxpCheckFile], {nameArgument, 0}), RESULT_FAILED);
  EXPECT_EQ(CallConstant(kEntries[tirvex::kHxpCureFile], {nameArgument, 0}), RESULT_NOT_CURED);
}

TEST_F(ModuleTest, GetCfgDataLeavesARealBufferAlone) {
  unsigned char buffer[64];
  // A nonzero fill also reveals a callee that merely clears the buffer.
  std::memset(buffer, 0x5A, sizeof buffer);
  auto getCfgData = Get<HXP_GetCfgData_Fn>("HXP_GetCfgData");
  EXPECT_EQ(getCfgData(reinterpret_cast<HXP_VALUE>(buffer), sizeof buffer), RESULT_NOT_SUPPORTED);
  for (unsigned char byte : buffer) ASSERT_EQ(byte, 0x5A);
}

// Reference count and position of a live stream, read without disturbing them.
struct StreamState {
  ULONG references;
  ULONGLONG position;
  bool operator==(const StreamState& other) const {
    return references == other.references && position == other.position;
  }
};
StreamState StateOf(IStream* stream) {
  // COM offers no getter for the count, but Release returns what remains: a stream held once goes
  // from 1 to 2 and back, and yields 1.
  stream->AddRef();
  const ULONG references = stream->Release();
  ULARGE_INTEGER position = {};
  // Moving by zero from the current position changes nothing and reports where the stream stands.
  stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position);
  return {references, position.QuadPart};
}

TEST_F(ModuleTest, StreamEntryPointsLeaveStreamsUntouched) {
  auto checkStream = Get<HXP_CheckStream_Fn>("HXP_CheckStream");
  auto cureStream = Get<HXP_CureStream_Fn>("HXP_CureStream");
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  stream->Write("some bytes", 10, &written);  // a position other than 0
  // Here one reference and position 10, so a rewind, a read or a kept reference would each show up
  // in the later comparison.
  const StreamState before = StateOf(stream);

  EXPECT_EQ(checkStream(nullptr, 0), RESULT_NOT_SUPPORTED);
  EXPECT_EQ(checkStream(stream, 0), RESULT_NOT_SUPPORTED);
  EXPECT_EQ(cureStream(nullptr, nullptr, 0), RESULT_NOT_SUPPORTED);
  EXPECT_EQ(cureStream(stream, nullptr, 0), RESULT_NOT_SUPPORTED);
  EXPECT_EQ(cureStream(nullptr, stream, 0), RESULT_NOT_SUPPORTED);
  EXPECT_EQ(cureStream(stream, stream, 7), RESULT_NOT_SUPPORTED);
  EXPECT_TRUE(StateOf(stream) == before);
  // Zero means the test held the last reference; this must follow the StateOf call above, since
  // the stream is gone afterwards.
  EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(ModuleTest, ManyThreadsGetTheSameAnswers) {
  auto getName = Get<HXP_GetName_Fn>("HXP_GetName");
  auto getVersion = Get<HXP_GetVersion_Fn>("HXP_GetVersion");
  auto fileChecking = Get<HXP_FileChecking_Fn>("HXP_FileChecking");
  auto streamChecking = Get<HXP_StreamChecking_Fn>("HXP_StreamChecking");
  auto getStatus = Get<HXP_GetStatus_Fn>("HXP_GetStatus");

  std::vector<std::thread> threads;
  // Sized before any thread starts and never resized; each thread writes only its own element, so
  // no lock is needed.
  std::vector<int> wrong(16, 0);
  for (int t = 0; t < 16; ++t) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        char name[32], version[8];
        // The length is tested first, so strcmp runs only once the call has reported the expected
        // text.
        const bool right = getName(name, 31) == 23 && std::strcmp(name, "Tirvex 95(test version)") == 0 &&
                           getVersion(version, 7) == 3 && std::strcmp(version, "0.1") == 0 &&
                           fileChecking() == RESULT_OK && streamChecking() == RESULT_NOT_SUPPORTED &&
                           getStatus() == RESULT_OK;
        if (!right) ++wrong[t];
      }
    });
  }
  // Joining before the counters are read makes the threads' writes visible, and destroying a
  // thread still joinable would terminate the process.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 16; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
