/*
 * Refuses oversized settings bytes before any decoding, then turns the rest into text and parses
 * that.
 */
#include "scanner/settings_file.h"

#include "scanner/settings_text.h"

namespace mdl32cli {

bool ReadSettingsBytes(std::string_view bytes, EngineConfig& config, std::string& problem) {
  if (bytes.size() > kSettingsFileLimit) {
    problem = "it is larger than " + std::to_string(kSettingsFileLimit / 1024) + " KiB";
    return false;
  }
  std::string text;
  // A failed decoding skips the parser, so config stays untouched.
  return DecodeSettingsText(bytes, text, problem) && ParseConfig(text, config, problem);
}

}  // namespace mdl32cli
