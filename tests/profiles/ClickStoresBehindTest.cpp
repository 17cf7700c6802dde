// The stores a click or a menu pick reaches (what the board saw, the weather
// places, a setup's plan, seats and arrangement)
// write behind on the main thread: with the write-behind queue held shut the
// click returns, the store reads its new bytes back at once, and the disk has
// them once the queue has run.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"
#include "tests/support/AppWritesBehind.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;
namespace WL = orv::WeatherLocations;

namespace {

using ClickStoresBehind = orvtest::ProfileTest;

TEST_F(ClickStoresBehind, WriteBehindAndReadBackAtOnce) {
    orvtest::RunningAppRole app;
    orvtest::AppWritesBehind behind;
    AccountGate::isOpen = true;
    const IconPlan moved = plan({"com.a"}, {"com.b"});
    SeenBar seen;
    (void)NewItems::record(seen, {"com.c"}, 100);
    const OwnSeats::Seats seats = {{"orvelline.logo", 636}};
    const Arrangement arrangement({{"com.d", "Item", 120}}, 1000, laptopID);
    const WeatherPlace paris{"paris", "Paris", "", 48.85, 2.35, std::nullopt};
    struct Row {
        const char* what;
        std::function<std::string()> path;
        std::function<void()> click;
        std::function<bool()> readsBack;
    } rows[] = {
        {"what the board saw", [] { return NewItems::path(); }, [&] { NewItems::save(seen); },
         [&] { return NewItems::load() == seen; }},
        {"a weather place", [] { return WL::path(); }, [&] { (void)WL::add(paris); },
         [&] {
             WL::resetCacheForSelfTest();
             const auto places = WL::places();
             return std::find(places.begin(), places.end(), paris) != places.end();
         }},
        {"a setup's plan", [] { return dp::profilePath(laptopID); }, [&] { dp::stash(moved, laptopID); },
         [&] { return dp::stored(laptopID) == moved; }},
        {"a setup's seats", [] { return OwnSeats::path(laptopID); }, [&] { OwnSeats::save(seats, laptopID, 10); },
         [&] { return OwnSeats::stored(laptopID) == seats; }},
        {"a setup's arrangement", [] { return Arrangement::path(laptopID); }, [&] { arrangement.save(); },
         [&] {
             const auto back = Arrangement::load(laptopID);
             return back && back->positions == arrangement.positions;
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string file = r.path();
        const auto before = platform::fs::readFile(file);
        {
            orvtest::WriteBehindGate gate;
            r.click();
            EXPECT_TRUE(r.readsBack()) << "read back at once";
            EXPECT_EQ(platform::fs::readFile(file), before) << "the click did not wait for the disk";
            gate.releaseAndDrain();
        }
        const auto after = platform::fs::readFile(file);
        EXPECT_TRUE(after && after != before) << "the queue put it in place";
        EXPECT_TRUE(r.readsBack()) << "read again from the disk";
    }
}

// A listing counts what waits behind, and an arrangement forgotten right
// after a save still behind stays forgotten once the queue has run.
TEST_F(ClickStoresBehind, AListingAndAForgetFollowWhatWaits) {
    orvtest::RunningAppRole app;
    orvtest::AppWritesBehind behind;
    const Arrangement arrangement({{"com.d", "Item", 120}}, 1000, laptopID);
    const std::vector<std::string> listed = {laptopID};
    {
        orvtest::WriteBehindGate gate;
        arrangement.save();
        EXPECT_EQ(Arrangement::storedIDs(), listed);
        Arrangement::forget(laptopID);
        EXPECT_FALSE(Arrangement::load(laptopID));
        EXPECT_TRUE(Arrangement::storedIDs().empty());
        gate.releaseAndDrain();
    }
    EXPECT_FALSE(platform::fs::exists(Arrangement::path(laptopID)));
}

} // namespace
