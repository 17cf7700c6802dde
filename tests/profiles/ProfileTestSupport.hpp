#pragma once
// A fresh support folder and simulated Mac on virtual time, with every
// process-wide value the display profiles touch put back afterwards: the
// process-role gate, the scratch-id allowance, the folder and plan paths, the
// hooks and the own items' rebuild.
#include <gtest/gtest.h>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/census/BarTestSupport.hpp"

namespace orvtest {

class ProfileTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        server().state();
        gateWas_ = orv::AccountGate::isOpen;
        pathWas_ = orv::IconPlan::pathOverride;
        publishWas_ = orv::IconPlan::onPublish;
        rebuildWas_ = orv::SettingsBridge::rebuildOwnItems;
        armWas_ = orv::ProfileServices::armRestoreAfterSetupChange;
        dividerWas_ = orv::ProfileServices::applyDivider;
        ruleWas_ = orv::ProfileServices::ruleValue;
        orv::IconPlan::pathOverride.reset();
        orv::ProfileServices::applyDivider = nullptr;
    }
    void TearDown() override {
        orv::AccountGate::isOpen = gateWas_;
        orv::IconPlan::pathOverride = pathWas_;
        orv::IconPlan::onPublish = publishWas_;
        orv::SettingsBridge::rebuildOwnItems = rebuildWas_;
        orv::ProfileServices::armRestoreAfterSetupChange = armWas_;
        orv::ProfileServices::applyDivider = dividerWas_;
        orv::ProfileServices::ruleValue = ruleWas_;
        orv::DisplayProfiles::allowScratchIDsForTests(false);
        orv::DisplayProfiles::useFolderForSelfTest(std::nullopt);
        orv::DisplayProfiles::setLastCarryUpdated(0);
        BarTest::TearDown();
    }

    static orv::IconPlan plan(std::vector<std::string> show, std::vector<std::string> hide,
                              std::vector<std::string> alwaysHide = {}) {
        orv::IconPlan p;
        p.show = std::move(show);
        p.hide = std::move(hide);
        p.alwaysHide = std::move(alwaysHide);
        return p;
    }
    static std::string support(const std::string& name) { return orv::DisplayProfiles::inFolder(name); }
    static bool exists(const std::string& name) { return platform::fs::exists(support(name)); }

    static constexpr const char* laptopID = "c56b841824fb0660"; // ["UUID-BUILTIN"]
    static constexpr const char* deskID = "baf449a3a015f97b";   // with "UUID-STUDIO-DISPLAY"

private:
    bool gateWas_ = false;
    std::optional<std::string> pathWas_;
    std::function<void(const orv::IconPlan&, const orv::IconPlan&)> publishWas_;
    std::function<void()> rebuildWas_, armWas_, dividerWas_;
    std::function<std::optional<bool>(const std::string&)> ruleWas_;
};

} // namespace orvtest
