// A failure that ends hxphost with exit status 3 (usage or load error).
#pragma once

#include <stdexcept>

namespace hxphost {

class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace hxphost
