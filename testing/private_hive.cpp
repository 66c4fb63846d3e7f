/*
 * Points QUORLIN_REGISTRY at path_, the registry.reg file obtained from folder_, for the object's
 * lifetime, then restores the earlier value or unsets it; text and write read and replace that
 * file whole, as raw bytes.
 */
#include "quorlin/testing/private_hive.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorlin::testing {

PrivateHive::PrivateHive() : path_(folder_.file("registry.reg")) {
  if (const char* current = std::getenv("QUORLIN_REGISTRY")) saved_ = current;
  ::setenv("QUORLIN_REGISTRY", path_.c_str(), 1);
}

PrivateHive::~PrivateHive() {
  if (saved_.empty()) ::unsetenv("QUORLIN_REGISTRY");
  else ::setenv("QUORLIN_REGISTRY", saved_.c_str(), 1);
}

std::string PrivateHive::text() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PrivateHive::write(const std::string& text) const {
  std::ofstream(path_, std::ios::binary) << text;
}

}  // namespace quorlin::testing
