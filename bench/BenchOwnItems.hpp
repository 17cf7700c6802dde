#pragma once
// The benchmarks that run the app's own code on the bar: this process stands
// for Orvelline, with its seats seeded and its divider open on the bar.
#include <cstdlib>
#include <string>

#include "BenchSupport.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Host.hpp"

inline void benchOwnDividerOnBar() {
    using namespace orv;
    auto& server = platform::ws::WindowServer::shared();
    platform::ws::WindowServer::ProcessInfo me;
    me.pid = platform::host::pid();
    me.bundleId = ORVELLINE_BUNDLE();
    me.name = "Orvelline";
    me.executablePath = platform::host::executablePath();
    must(server.registerProcess(me));
    OwnItems::seedPositions();
    platform::ws::ItemRequest r;
    r.autosave = OwnItems::separatorName;
    r.identifier = std::string(OwnItems::separatorName);
    r.description = Curtain::dividerLabel;
    r.length = Curtain::expandedLength;
    if (!server.createItem(me.pid, r)) std::abort();
}
