#pragma once
// Another menu-bar manager's saved arrangement, as that manager keeps it in
// its preferences, for the product's import to find.
#include <string>
#include <vector>

namespace simmac {

// incumbent [profile "<show>" "<hide>" "<always hide>" [--setapp] | none]
int incumbentCommand(std::vector<std::string>& args);

} // namespace simmac
