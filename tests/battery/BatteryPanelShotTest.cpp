// The battery panel shot: a whole run passes on the simulated laptop and puts
// back the state-tint switch it turns on and off.
#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryPanelShot.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;

TEST(BatteryPanelShot, PassesAndPutsTheTintSwitchBack) {
    bool& tint = BatteryLook::stateTintEnabled();
    const bool before = tint;
    tint = true; // the run ends with the switch off, so only "on" shows it put back
    const int code = BatteryPanelShot::run(platform::fs::join(orvtest::scratchRoot(), "shots"));
    const bool after = tint;
    tint = before;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(after);
}
