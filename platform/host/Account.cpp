#include "platform/host/Account.hpp"

#include "platform/fs/Fs.hpp"

namespace platform::host {

std::string accountHome() { return fs::home(); }

} // namespace platform::host
