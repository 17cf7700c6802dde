#include "Orvelline/restore/ArrangementKeeper.hpp"

#include <csignal>

#include "platform/windowserver/WindowServer.hpp"

namespace orv {

bool ArrangementKeeper::restartControlCenter() {
    auto& server = platform::ws::WindowServer::shared();
    bool signalled = false;
    for (const auto& app : server.runningApps())
        if (app.bundleId == "com.apple.controlcenter") signalled = server.signal(app.pid, SIGTERM) || signalled;
    return signalled;
}

} // namespace orv
