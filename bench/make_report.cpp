// make_report lines|oneline SIZE FILE: writes a made-up report (report_gen.h)
// of about SIZE bytes; SIZE may end in K, M or G (binary units).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/report_gen.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "lines") != 0 && std::strcmp(argv[1], "oneline") != 0)) {
    std::fprintf(stderr, "usage: make_report lines|oneline SIZE[K|M|G] FILE\n");
    return 2;
  }
  char* unit = nullptr;
  size_t size = std::strtoull(argv[2], &unit, 10);
  switch (*unit) {
    case 'G': size <<= 10; [[fallthrough]];
    case 'M': size <<= 10; [[fallthrough]];
    case 'K': size <<= 10; [[fallthrough]];
    case '\0': break;
    default:
      std::fprintf(stderr, "make_report: bad size %s\n", argv[2]);
      return 2;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::perror(argv[3]);
    return 1;
  }
  const auto shape = argv[1][0] == 'l' ? tirvex::bench::ReportShape::kManyLines
                                       : tirvex::bench::ReportShape::kOneLine;
  tirvex::bench::GenerateReport(shape, size, [out](const std::string& piece) {
    std::fwrite(piece.data(), 1, piece.size(), out);
  });
  return std::fclose(out) == 0 ? 0 : 1;
}
