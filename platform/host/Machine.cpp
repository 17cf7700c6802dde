#include "platform/host/Machine.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform::host {

bool sandboxed() {
    const char* v = std::getenv("APP_SANDBOX_CONTAINER_ID");
    return v && *v;
}

std::string userShortName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return {};
}

} // namespace platform::host
