#pragma once
// A person typing text on the keyboard.
#include <string>
#include <vector>

namespace simmac {

// type "<text>" [--into "<field name>"]
int typeCommand(std::vector<std::string>& args);

} // namespace simmac
