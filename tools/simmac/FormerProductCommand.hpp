#pragma once
// simmac former-product install|remove: the former product's install (its
// preferences domain and support folder) put on the simulated Mac or taken away.
#include <string>
#include <vector>

namespace simmac {

int formerProductCommand(std::vector<std::string>& args);

} // namespace simmac
