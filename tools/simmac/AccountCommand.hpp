#pragma once
// The maker's account service as the simulated Mac plays it
// (`simmac account …`): accounts and sessions, never a token.
#include <string>
#include <vector>

namespace simmac {

int accountCommand(std::vector<std::string>& args);

} // namespace simmac
