// Many threads at once, and many checks in a row, through the exported
// functions: verdicts stay right, runs never overlap, nothing accumulates.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "include/tirvex95.h"
#include "common/win32/unique_any.h"
#include "tests/support/plugin_under_test.h"
#include "tests/windows/scanner_fixture.h"

namespace tirvex::testing {
namespace {

using win32::UniqueHandle;

int FromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Open handles of this process, found by asking about every possible handle
// value: Wine answers GetProcessHandleCount with 0, GetHandleInformation truly.
DWORD HandleCount() {
  DWORD count = 0, flags = 0;
  for (uintptr_t value = 4; value < 0x20000; value += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  return count;
}

// Committed private memory, summed over the address space (Wine leaves
// PrivateUsage of GetProcessMemoryInfo at 0).
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;
  }
  return total;
}

// Scanners this process started, and what they started in turn, that still
// run. Other programs in the same Wine prefix (a tool test, the demo) may run
// scanners of their own at the same time: those are not this test's.
int RunningScanners() {
  std::vector<PROCESSENTRY32> processes;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry))
    processes.push_back(entry);

  std::set<DWORD> ours = {GetCurrentProcessId()};
  for (size_t before = 0; before != ours.size();) {
    before = ours.size();
    for (const PROCESSENTRY32& process : processes)
      if (ours.count(process.th32ParentProcessID) != 0) ours.insert(process.th32ProcessID);
  }
  int running = 0;
  const std::string program = ScannerProgramName();
  for (const PROCESSENTRY32& process : processes)
    if (process.th32ProcessID != GetCurrentProcessId() && ours.count(process.th32ProcessID) != 0 &&
        lstrcmpiA(process.szExeFile, program.c_str()) == 0)
      ++running;
  return running;
}

class StressTest : public ScriptedPluginTest {
 protected:
  void SetUp() override {
    ScriptedPluginTest::SetUp();
    Script({"byname"});
  }
};

TEST_F(StressTest, SixteenThreadsAtOnceGetTheirOwnVerdicts) {
  const int threadCount = 16, checksEach = FromEnvironment("TIRVEX_STRESS_CHECKS", 25);
  std::vector<int> wrong(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      const bool infected = t % 3 == 0;
      const std::string name = std::string(infected ? "virus" : "clean") + "-" + std::to_string(t) + ".dat";
      for (int i = 0; i < checksEach; ++i)
        if (check_(name.c_str(), 0) != (infected ? RESULT_VIRUS : RESULT_OK)) ++wrong[t];
    });
  }
  for (auto& thread : threads) thread.join();

  int wrongVerdicts = 0, overlaps = 0;
  for (int count : wrong) wrongVerdicts += count;
  const std::vector<Start> starts = Starts();
  for (const Start& start : starts) overlaps += start.overlapped;
  std::printf("%d threads x %d checks: %d wrong verdicts, %zu scanner starts, %d overlapping\n", threadCount,
              checksEach, wrongVerdicts, starts.size(), overlaps);
  EXPECT_EQ(wrongVerdicts, 0);
  EXPECT_EQ(starts.size(), static_cast<size_t>(threadCount * checksEach));
  EXPECT_EQ(overlaps, 0);
}

TEST_F(StressTest, ChecksInARowLeaveNothingBehind) {
  const int checks = FromEnvironment("TIRVEX_SOAK_CHECKS", 2000);
  const int warmUp = 20;
  for (int i = 0; i < warmUp; ++i) ASSERT_EQ(check_("clean.dat", 0), RESULT_OK);
  const DWORD handlesBefore = HandleCount();
  const SIZE_T bytesBefore = PrivateBytes();

  int wrong = 0;
  for (int i = 0; i < checks; ++i) {
    const bool infected = i % 5 == 0;
    if (check_(infected ? "virus.dat" : "clean.dat", 0) != (infected ? RESULT_VIRUS : RESULT_OK)) ++wrong;
    if (i % 100 == 0) DeleteFileA("starts.log");  // keep the test scanner's own log small
  }
  const DWORD handlesAfter = HandleCount();
  const SIZE_T bytesAfter = PrivateBytes();
  std::printf("%d checks: %d wrong; handles %lu -> %lu; private bytes %lu KiB -> %lu KiB\n", checks, wrong,
              static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handlesAfter),
              static_cast<unsigned long>(bytesBefore / 1024), static_cast<unsigned long>(bytesAfter / 1024));
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(handlesAfter, handlesBefore + 2) << "handles leak";
  EXPECT_LE(bytesAfter, bytesBefore + 1024 * 1024) << "memory grows";
  EXPECT_EQ(RunningScanners(), 0);
}

TEST(HandleCount, CountsWhatThisProcessOpens) {
  // The count must really follow what is opened and closed, or the test
  // above would prove nothing.
  const DWORD before = HandleCount();
  std::vector<UniqueHandle> events;
  for (int i = 0; i < 50; ++i) events.emplace_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  EXPECT_GE(HandleCount(), before + 50);
  events.clear();
  EXPECT_LE(HandleCount(), before + 1);
}

}  // namespace
}  // namespace tirvex::testing
