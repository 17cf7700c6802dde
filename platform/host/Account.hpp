#pragma once
// The simulated Mac's user account.
#include <string>

namespace platform::host {

// The account's home folder: $HOME (a test sets it); CFFIXED_USER_HOME
// never counts.
std::string accountHome();

} // namespace platform::host
