// An error that stops a scanner run before the scanner starts.
#pragma once

#include <stdexcept>
#include <string>

namespace tirvex {

class ScannerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tirvex
