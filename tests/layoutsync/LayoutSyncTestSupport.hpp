#pragma once
// A fresh support folder on virtual time with layout sync's hooks put back
// afterwards; layout writes run at once on the test's thread.
#include <gtest/gtest.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"

namespace layouttest {

namespace LS = orv::LayoutSync;
namespace Services = orv::LayoutSyncServices;

class LayoutSyncTest : public orvtest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        was_ = {Services::onVaultQueue, Services::backupNow,     Services::isSyncing,   Services::invalidateAccount,
                Services::rawDeviceID,  Services::computerName, Services::applyDivider};
        Services::onVaultQueue = [](std::function<void()> block) { block(); };
        Services::backupNow = [this] { ++backups; };
        Services::isSyncing = [this] { return syncing; };
        Services::invalidateAccount = [this] { ++invalidations; };
        Services::rawDeviceID = [this] { return hardware; };
        Services::computerName = [this] { return name; };
        Services::applyDivider = nullptr;
        LS::forgetResolvedDeviceIDForTests();
        LS::forceOrderOnce() = false;
    }
    void TearDown() override {
        Services::onVaultQueue = was_.onVaultQueue;
        Services::backupNow = was_.backupNow;
        Services::isSyncing = was_.isSyncing;
        Services::invalidateAccount = was_.invalidateAccount;
        Services::rawDeviceID = was_.rawDeviceID;
        Services::computerName = was_.computerName;
        Services::applyDivider = was_.applyDivider;
        LS::forgetResolvedDeviceIDForTests();
        LS::forceOrderOnce() = false;
        ProfileTest::TearDown();
    }

    static platform::Defaults& defaults() { return platform::Defaults::standard(); }
    static std::string events() {
        orv::EventLog::q().sync([] {});
        return orv::EventLog::dump();
    }
    static std::optional<std::string> file(const std::string& path) { return platform::fs::readFile(path); }

    static LS::AccountLayout layout(orv::IconPlan p, double at, std::string on, std::string name = "Studio") {
        LS::AccountLayout l;
        l.plan = std::move(p);
        l.editedAt = at;
        l.editedOn = std::move(on);
        l.editedOnName = std::move(name);
        return l;
    }
    static std::string bytes(const LS::AccountLayout& l) { return LS::encode(l).value(); }

    int backups = 0;
    int invalidations = 0;
    bool syncing = true;
    std::optional<std::string> hardware = std::string("11111111-2222-3333-4444-555555555555");
    std::optional<std::string> name = std::string("Ada's MacBook");

private:
    struct Hooks {
        std::function<void(std::function<void()>)> onVaultQueue;
        std::function<void()> backupNow;
        std::function<bool()> isSyncing;
        std::function<void()> invalidateAccount;
        std::function<std::optional<std::string>()> rawDeviceID, computerName;
        std::function<void()> applyDivider;
    } was_;
};

} // namespace layouttest
