// The bar as the simulated Mac draws it with the curtain collapsed and
// expanded, in the light and the dark appearance, against kept pictures
// (compared by pixels within a tolerance). ORV_UPDATE_FIXTURES=1 rewrites
// the pictures instead; look at them before keeping them.
#include <cstdlib>
#include <string>

#include "platform/capture/Capture.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "tests/curtain/CurtainTestSupport.hpp"

using namespace orv;
using orvtest::CurtainTest;

namespace {

class CurtainPicture : public CurtainTest {};

std::string fixture(const std::string& name) { return std::string(ORV_SOURCE_DIR) + "/fixtures/curtain/" + name + ".png"; }

// Share of pixels whose channels differ by more than 48, and the verdict.
double differingShare(const platform::Bitmap& a, const platform::Bitmap& b) {
    const auto pa = a.pixels(), pb = b.pixels();
    if (pa.width != pb.width || pa.height != pb.height) return 1;
    size_t off = 0;
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x) {
            auto p = pa.at(x, y), q = pb.at(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(p[size_t(c)]) - int(q[size_t(c)])) > 48) {
                    ++off;
                    break;
                }
        }
    return double(off) / double(pa.width * pa.height);
}

void compare(const std::string& name) {
    platform::MainLoop::runFor(0.1); // the items' pictures go out
    auto bar = platform::ws::WindowServer::shared().bar();
    auto shot =
        platform::capture::renderDisplay(bar.displayId, platform::Rect(0, 0, bar.display.width(), bar.height), 0);
    ASSERT_TRUE(shot.value) << shot.error;
    if (const char* update = std::getenv("ORV_UPDATE_FIXTURES"); update && std::string(update) == "1") {
        ASSERT_TRUE(shot.value->writePNG(fixture(name)));
        return;
    }
    auto kept = platform::Bitmap::readPNG(fixture(name));
    ASSERT_TRUE(kept) << "missing picture " << fixture(name);
    EXPECT_LT(differingShare(*shot.value, *kept), 0.002) << name;
}

TEST_F(CurtainPicture, BarCollapsedAndExpandedInBothAppearances) {
    // Control Center's clock tells the simulated Mac's time: the pictures show
    // Monday 14 December 2026, 9:41 in London.
    ASSERT_TRUE(platform::simstate::setTimeZone("Europe/London"));
    platform::Clock::jumpWall(1'797'241'260.0 - platform::Clock::wall());
    OwnItems::seedPositions();
    defaults().set(Curtain::logoOwnsCollapseKey, platform::Value(false));
    makeCurtain();
    for (const char* appearance : {"light", "dark"}) {
        ASSERT_TRUE(server().setAppearance(appearance));
        host->refreshArt();
        Curtain::setCollapsed(true);
        hide->apply();
        compare(std::string("bar-collapsed-") + appearance);
        hide->toggleCollapseFromLogo();
        compare(std::string("bar-expanded-") + appearance);
    }
}

} // namespace
