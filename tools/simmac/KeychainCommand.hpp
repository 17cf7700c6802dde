#pragma once
// The simulated Mac's keychain (`simmac keychain …`): its items without
// their data, a removal, an injected status and the access groups.
#include <string>
#include <vector>

namespace simmac {

int keychainCommand(std::vector<std::string>& args);

} // namespace simmac
