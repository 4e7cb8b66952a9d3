// Reading a file to check and writing a cured one back.
#pragma once

#include <string>

#include "tools/common/system_message.h"

namespace mdl32cli {

using tirvex::tools::DescribeError;

// The whole file; false with the reason in `error` when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error);

// Writes `content` to a fresh temporary file beside `path` and only then
// moves it over the original, so the original is either untouched or fully
// replaced. False with the reason in `error`; no temporary file is left.
bool ReplaceFileContent(const std::string& path, const std::string& content, std::string& error);

}  // namespace mdl32cli
