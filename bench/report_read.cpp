// report_read [-r N] FILE...: reads each report as the plug-in does (the
// ReadReport loop, 64 KiB chunks, here through POSIX read()) N times and
// prints the result, the best time and the process's peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bridge/scan_report.h"

namespace {

constexpr size_t kChunkSize = 64 * 1024;

// Returns false only when open fails, leaving errno for the caller's perror. `bytes` restarts at
// zero on each call, so after several runs it holds the last run's count, not a sum.
bool ReadOnce(const char* path, char* buffer, tirvex::Verdict* result, off_t* bytes) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  *bytes = 0;
  auto read_chunk = [fd, bytes](char* into, size_t capacity) -> size_t {
    const ssize_t got = read(fd, into, capacity);
    if (got <= 0) return 0;
    *bytes += got;
    return static_cast<size_t>(got);
  };
  *result = tirvex::ReadReport(read_chunk, buffer, kChunkSize);
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  int first = 1;
  // With "-r 5" and no file, first is 3 and equals argc, so the usage text follows.
  if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
    // atoi gives 0 for text that is not a number; max turns that and negative counts into one run.
    repeat = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: report_read [-r N] FILE...\n");
    return 2;
  }
  // One buffer serves every run, so allocating it is outside the timing.
  const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
  for (int i = first; i < argc; ++i) {
    double best = 1e30;
    tirvex::Verdict result = tirvex::Verdict::kNone;
    off_t bytes = 0;
    for (int r = 0; r < repeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      if (!ReadOnce(argv[i], buffer.get(), &result, &bytes)) {
        std::perror(argv[i]);
        return 1;
      }
      // The time covers open and close as well as the reading; the minimum drops slower runs, such
      // as a first one with a cold file cache.
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The peak belongs to the whole process and never falls, so a later file's line also reflects
    // the files before it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s result=%d bytes=%lld best_s=%.6f MBps=%.1f maxrss_kB=%ld\n", argv[i],
                static_cast<int>(result), static_cast<long long>(bytes), best,
                static_cast<double>(bytes) / best / 1e6, usage.ru_maxrss);
  }
  return 0;
}
