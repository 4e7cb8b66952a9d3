// The built-in engine: the standard test file and the signatures of
// signatures.txt. Reads the file chunk by chunk, so memory stays the same
// whatever its size; a cure streams the cured bytes into a temporary file
// beside the original, which then takes its place.
#pragma once

#include <string>
#include <vector>

#include "engines/builtin/signatures.h"
#include "scanner/engine.h"

namespace mdl32cli {

class BuiltinEngine : public Engine {
 public:
  explicit BuiltinEngine(std::vector<Signature> signatures);
  EngineVerdict Scan(TargetFile& file) override;
  // The test file becomes empty; a signature's bytes are cut out wherever
  // they occur, again where a cut joins bytes into one.
  CureOutcome Cure(TargetFile& file, const EngineVerdict& found) override;

 private:
  std::vector<Signature> signatures_;
  std::string buffer_;  // one chunk of the file
};

}  // namespace mdl32cli
