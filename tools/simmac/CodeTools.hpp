#pragma once
// The simulated Mac's code-signing and archive tools: codesign, spctl,
// ditto and xattr, checking the simulated signatures for real.
#include <string>
#include <vector>

namespace simmac_tool {

int codesign(const std::vector<std::string>& args);
int spctl(const std::vector<std::string>& args);
int ditto(const std::vector<std::string>& args);
int xattr(const std::vector<std::string>& args);

} // namespace simmac_tool
