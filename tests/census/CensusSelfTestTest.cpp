// The census self test's on-bar check compares two readings of one census:
// a bar that changes between two walks (as on a loaded machine, where a walk
// may be cut short) must not make it disagree with itself.
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/CensusSelfTest.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {
class CensusSelfTestCheck : public orvtest::BarTest {};
} // namespace

TEST_F(CensusSelfTestCheck, TheOnBarCheckReadsOneCensusNotTwo) {
    // An item on the bar reads, walk after walk, alternately where it is and
    // shifted into the notch's dead zone (off the bar).
    const auto items = Census::menuBarItems();
    const BarItem* moving = nullptr;
    for (const auto& i : items)
        if (!moving && OwnItems::onABar(i.frame) && i.x() > 900) moving = &i;
    ASSERT_NE(moving, nullptr);
    std::string appKey, autosave;
    const auto state = server().state();
    for (const auto& item : state->items)
        if (item.pid == moving->pid && autosave.empty()) {
            if (const auto* app = state->app(item.pid); app && app->spec.bundleId) appKey = *app->spec.bundleId;
            autosave = item.autosave;
        }
    ASSERT_FALSE(appKey.empty());
    const std::string shift = "-" + std::to_string(int(moving->x() - 720));
    std::vector<std::string> reads;
    for (int k = 0; k < 400; ++k) reads.push_back(k % 2 ? shift : "steady");
    ASSERT_TRUE(server().setAxFrames(appKey, autosave, reads));
    const auto a = Census::menuBarItems(), b = Census::menuBarItems();
    int offA = 0, offB = 0;
    for (const auto& i : a) offA += OwnItems::onABar(i.frame) ? 0 : 1;
    for (const auto& i : b) offB += OwnItems::onABar(i.frame) ? 0 : 1;
    ASSERT_NE(offA, offB) << "two walks in a row read the bar differently";

    std::vector<std::string> lines;
    CensusSelfTest::run([&](const std::string& line) { lines.push_back(line); });
    bool seen = false;
    for (const auto& line : lines)
        if (line.find("COMPUTES onBar") != std::string::npos) {
            seen = true;
            EXPECT_EQ(line.rfind("PASS", 0), 0u) << line;
        }
    EXPECT_TRUE(seen);
}
