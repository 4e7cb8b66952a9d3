// The scanner's whole reading of mdl32cli.ini's bytes: its size limit, its
// encoding and its rules, in one place, so that the installer holds a file
// (its own or one it finds) against exactly what the scanner will take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scanner/config.h"

namespace mdl32cli {

// A larger settings file is refused: no sound one comes near it.
inline constexpr size_t kSettingsFileLimit = 64 * 1024;

// The file's bytes as the scanner reads them; false with the problem.
bool ReadSettingsBytes(std::string_view bytes, EngineConfig& config, std::string& problem);

}  // namespace mdl32cli
