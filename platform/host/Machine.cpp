#include "platform/host/Machine.hpp"

#include <cstdlib>

namespace platform::host {

bool sandboxed() {
    const char* v = std::getenv("APP_SANDBOX_CONTAINER_ID");
    return v && *v;
}

} // namespace platform::host
