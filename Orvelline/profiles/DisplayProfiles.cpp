#include "Orvelline/profiles/DisplayProfiles.hpp"

#include "platform/windowserver/WindowServer.hpp"

namespace orv::DisplayProfiles {

bool isVirtual(uint32_t vendor) { return vendor == ombrelVirtualVendor || vendor == ombrelMyMacVirtualVendor; }

std::vector<std::string> currentUUIDs() {
    auto& server = platform::ws::WindowServer::shared();
    std::vector<std::string> out;
    for (const auto& screen : server.screens()) {
        if (!screen.screenNumber) continue;
        if (isVirtual(server.displayVendor(*screen.screenNumber))) continue;
        if (auto uuid = server.displayUUID(*screen.screenNumber)) out.push_back(*uuid);
    }
    return out;
}

} // namespace orv::DisplayProfiles
