#pragma once
// Shared set-up for tests of the simulated Mac: virtual time, this process
// standing for the product (its grants), and lookups of the default bar.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/defaults/DomainFile.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace simtest {

using platform::ws::WindowServer;

inline WindowServer& server() { return WindowServer::shared(); }

// The first item of an app (by bundle id or name) with the autosave name.
inline std::optional<platform::ws::ItemInfo> item(const std::string& app, const std::string& autosave = "Item-0") {
    const auto state = server().state();
    for (auto& it : state->items) {
        auto* a = state->app(it.pid);
        if (!a) continue;
        bool match = (a->spec.bundleId && *a->spec.bundleId == app) || a->spec.name == app;
        if (match && it.autosave == autosave) return server().item(it.serial);
    }
    return std::nullopt;
}

inline int pidOf(const std::string& bundle) {
    const auto state = server().state();
    auto* a = state->appByKey(bundle);
    return a ? a->pid : 0;
}

inline std::optional<platform::Value> pref(const std::string& domain, const std::string& key,
                                           platform::defaults::Host host = platform::defaults::Host::Any) {
    return platform::defaults::DomainFile::at(platform::defaults::domainPath(domain, host))->value(key);
}

inline void setPref(const std::string& domain, const std::string& key, std::optional<platform::Value> v,
                    platform::defaults::Host host = platform::defaults::Host::Any) {
    platform::defaults::DomainFile::at(platform::defaults::domainPath(domain, host))->write({{key, std::move(v)}});
}

inline std::optional<double> seat(const std::string& domain, const std::string& autosave = "Item-0") {
    auto v = pref(domain, "NSStatusItem Preferred Position " + autosave);
    return v ? v->asDouble() : std::nullopt;
}

// Every test of the simulated Mac runs on virtual time as the product.
class SimMacTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::privacy::setIdentityForTests("com.zentrova.orvelline");
        server().forgetCache();
        server().state(); // a fresh machine from the embedded defaults
    }
    void TearDown() override { platform::privacy::setIdentityForTests(std::nullopt); }
    orvtest::VirtualTime time_;
};

} // namespace simtest
