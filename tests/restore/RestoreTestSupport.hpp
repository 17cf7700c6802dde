#pragma once
// A fresh simulated Mac whose stored positions the readers see from scratch:
// the Library folder of the test's HOME, an empty read cache and stall
// memory, the default reader and deadline, no keeper and no futility memory
// in this process.
#include <chrono>
#include <string>
#include <thread>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"

namespace orvtest {

class PositionsTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        server().state();
        reset();
    }
    void TearDown() override {
        reset();
        orv::BarPositions::setByNameToolForTests(std::nullopt);
        orv::HandMoves::learnedListener = nullptr;
        orv::DisplayProfiles::allowScratchIDsForTests(false);
        BarTest::TearDown();
    }
    static void reset() {
        namespace bp = orv::BarPositions;
        orv::ArrangementKeeper::resetSharedForTests();
        orv::ArrangementKeeper::useSwitchStore(nullptr);
        orv::Arrangement::useFolder(std::nullopt);
        bp::setLibraryRoot(platform::fs::home() + "/Library");
        bp::setFileReader({});
        bp::setByNameToolForTests(std::string(ORV_BINARY_DIR) + "/Orvelline.app/Contents/MacOS/orvelline");
        bp::setReadDeadline(2.0);
        for (const auto& d : bp::Stalled::all()) bp::Stalled::forget(d);
        bp::ReadCache::clear();
        orv::ItemDrag::resetFutileForTests();
    }

    static std::string prefs() { return platform::fs::home() + "/Library/Preferences"; }
    static void writeSeat(const std::string& domain, const std::string& name, double value) {
        ASSERT_TRUE(platform::defaults::DomainFile::at(platform::defaults::domainPath(domain))
                        ->write({{orv::BarPositions::keyPrefix + name, platform::Value(value)}}));
    }
    static void removeSeat(const std::string& domain, const std::string& name) {
        ASSERT_TRUE(platform::defaults::DomainFile::at(platform::defaults::domainPath(domain))
                        ->write({{orv::BarPositions::keyPrefix + name, std::nullopt}}));
    }

    // Turns the main loop until `done` holds; reads run on real threads.
    template <class P> static bool settle(P done) {
        for (Patience patience; patience.left() && !done();) {
            platform::MainLoop::runFor(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

} // namespace orvtest
