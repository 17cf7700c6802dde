#pragma once
// The default browser of the simulated Mac (`simmac browser …`): its tabs,
// and the person on the account service's sign-in page.
#include <string>
#include <vector>

namespace simmac {

int browserCommand(std::vector<std::string>& args);

} // namespace simmac

namespace simmac {

// The passkey authenticator of this Mac (`simmac passkey …`): passkeys for
// the account service, and the person at the passkey sheet.
int passkeyCommand(std::vector<std::string>& args);

} // namespace simmac
