// The table hosts bind by and the linker's .def name the same exports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/tirvex95_exports.h"

namespace {

struct DefRow {
  std::string name;
  int ordinal;
  int argumentBytes;
};

// "    HXP_GetName = HXP_GetName@8 @15": the export, its stdcall symbol, its ordinal.
std::vector<DefRow> ReadDef(const char* path) {
  std::ifstream def(path);
  EXPECT_TRUE(def) << path;
  std::vector<DefRow> rows;
  bool exports = false;
  for (std::string line; std::getline(def, line);) {
    std::istringstream words(line);
    std::string name, equals, symbol, ordinal;
    // Blank lines and comment lines are no rows, before EXPORTS or after it.
    if (!(words >> name) || name[0] == ';') continue;
    if (!exports) {
      exports = name == "EXPORTS";
      continue;
    }
    words >> equals >> symbol >> ordinal;
    // In the example above the '@' is at 11, so the name is the 11 characters before it and the
    // row becomes HXP_GetName, 15, 8.
    const size_t at = symbol.find('@');
    EXPECT_EQ(equals, "=") << line;
    EXPECT_EQ(symbol.substr(0, at), name) << line;
    EXPECT_EQ(ordinal.substr(0, 1), "@") << line;
    // std::stoi would throw on an empty number. The dropped row still shows, as the count then
    // falls short of the table's.
    if (at == std::string::npos || ordinal.size() < 2) continue;
    rows.push_back({name, std::stoi(ordinal.substr(1)), std::stoi(symbol.substr(at + 1))});
  }
  return rows;
}

TEST(ExportTable, TheDefListsTheTableInItsOrder) {
  const std::vector<DefRow> rows = ReadDef(TIRVEX_DEF_FILE);
  // Stops the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(rows.size(), tirvex::kHxpExportCount);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, tirvex::kHxpExports[i].name) << i;
    EXPECT_EQ(rows[i].ordinal, tirvex::kHxpExports[i].ordinal) << rows[i].name;
    EXPECT_EQ(rows[i].argumentBytes, tirvex::kHxpExports[i].argumentBytes) << rows[i].name;
  }
}

}  // namespace
