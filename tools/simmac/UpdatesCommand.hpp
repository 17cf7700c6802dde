#pragma once
// The simulated Mac's signing authority and the maker's update service,
// from a shell.
#include <string>
#include <vector>

namespace simmac {

// codesign sign <bundle.app> [--team <10 chars>] [--notarize] [--identifier <id>]
int codesignCommand(std::vector<std::string>& args);
// updates [publish <bundle.app> --version <v> --build <n> [options] | withdraw | delay <seconds>]
int updatesCommand(std::vector<std::string>& args);

} // namespace simmac
