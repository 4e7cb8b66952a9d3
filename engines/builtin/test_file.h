// The standard anti-virus test file.
#pragma once

#include <string>
#include <string_view>

namespace mdl32cli {

inline constexpr char kTestFileName[] = "EICAR-Test-File";

// The published 68-character text. Put together at run time from pieces, so
// that neither the sources nor the programs hold it in one piece and no
// anti-virus program takes them for the test file.
std::string TestFileText();

// By the published definition: the file starts with the text and holds
// nothing after it but blanks, tabs, CR, LF and Ctrl-Z, 128 bytes at most.
bool IsTestFile(std::string_view content);

}  // namespace mdl32cli
