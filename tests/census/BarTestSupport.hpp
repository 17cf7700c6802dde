#pragma once
// A fresh simulated Mac on virtual time, seen by a process that holds the
// product's identity (and so its Accessibility grant).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

namespace orvtest {

inline constexpr const char* kProductId = "com.zentrova.orvelline";

class BarTest : public ::testing::Test {
protected:
    VirtualTime time_;

    void SetUp() override {
        useScratchSupportDir();
        platform::privacy::setIdentityForTests(std::string(kProductId));
        orv::Census::resetForTests();
        orv::Permissions::resetForTests();
        orv::RunningApps::resetForTests();
        orv::HandMoves::resetOwnMovesForTests();
    }
    void TearDown() override { platform::privacy::setIdentityForTests(std::nullopt); }

    static platform::ws::WindowServer& server() { return platform::ws::WindowServer::shared(); }

    static std::optional<int> pidOf(const std::string& bundleId) {
        for (const auto& a : server().runningApps())
            if (a.bundleId == bundleId) return a.pid;
        return std::nullopt;
    }

    // Lets the bar walks begun off the main thread finish and land.
    static void landWalks() {
        orv::Census::waitForWalks();
        platform::Clock::advance(0);
    }

    static std::string eventLogText() {
        orv::EventLog::q().sync([] {});
        return orv::EventLog::dump();
    }

    // This process joins the simulated Mac as the product.
    static bool joinAsProduct() {
        platform::ws::WindowServer::ProcessInfo me;
        me.pid = platform::host::pid();
        me.bundleId = kProductId;
        me.name = "Orvelline";
        me.executablePath = platform::host::executablePath();
        return bool(server().registerProcess(me));
    }

    // One of the product's own items, identified by its autosave name; it
    // takes the seat stored for that name now.
    static std::optional<uint64_t> makeOwnItem(const std::string& autosave, const std::string& label,
                                               double length = platform::ws::kSquareLength) {
        platform::ws::ItemRequest r;
        r.autosave = autosave;
        r.identifier = autosave;
        r.description = label;
        r.length = length;
        return server().createItem(platform::host::pid(), r);
    }

    // Joins and makes the logo item; false when either step fails.
    static bool makeOwnLogo() { return joinAsProduct() && makeOwnItem("orvelline.logo", "Orvelline").has_value(); }

    static void revokeAccessibility() { platform::privacy::revoke(platform::privacy::Service::Accessibility, kProductId); }
};

inline const orv::BarItem* findItem(const std::vector<orv::BarItem>& items, const std::string& app) {
    for (const auto& i : items)
        if (i.app == app) return &i;
    return nullptr;
}

} // namespace orvtest
