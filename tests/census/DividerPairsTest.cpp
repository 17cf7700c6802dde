// Welded divider pairs, the logo rule and the readouts a moved logo carries.
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
using Seats = OwnItems::Seats;

namespace {
constexpr double kGap = OwnItems::dividerPairGap;
const std::string kSep = "orvelline.hide.separator", kToggle = "orvelline.hide.toggle", kLogo = "orvelline.logo",
                  kSep2 = "orvelline.hide.separator2", kMarker2 = "orvelline.hide.marker2";
} // namespace

TEST(DividerPairs, OneHalfMovedDrawsTheOtherAlong) {
    using Pair = std::optional<std::pair<double, double>>;
    struct Case {
        std::optional<double> spacer, marker;
        bool movedSpacer;
        Pair expected;
    } cases[] = {
        {900, 400, false, std::make_pair(428.0, 400.0)}, // the caret was dragged
        {900, 400, true, std::make_pair(900.0, 872.0)},  // the line was dragged
        {428, 400, false, std::nullopt},                 // welded already: nothing to write
        {428, 400, true, std::nullopt},
        {std::nullopt, 400, false, std::nullopt},
        {900, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = OwnItems::pairedSeats(c.spacer, c.marker, c.movedSpacer, kGap);
        EXPECT_EQ(got, c.expected);
        if (got) {
            EXPECT_GT(got->first, got->second) << "the spacer sits left of its marker";
        }
    }
}

TEST(DividerPairs, TheWeldMovesSpacersAndBreaksLogoTiesOnly) {
    struct Case {
        Seats seats;
        Seats expected;
        std::vector<std::string> fixed;
    } cases[] = {
        // A tie the pair weld alone does not see.
        {{{kSep, 492}, {kToggle, 464}, {kLogo, 492}}, {{kSep, 492}, {kToggle, 464}, {kLogo, 490}}, {kLogo}},
        {{{kSep, 492}, {kToggle, 464}, {kLogo, 530}}, {{kSep, 492}, {kToggle, 464}, {kLogo, 490}}, {kLogo}},
        // A logo the person moved further right stays.
        {{{kSep, 492}, {kToggle, 464}, {kLogo, 300}}, {{kSep, 492}, {kToggle, 464}, {kLogo, 300}}, {}},
        // Unwelded pairs: the spacer follows its marker.
        {{{kSep, 900}, {kToggle, 400}, {kSep2, 5000}, {kMarker2, 4000}},
         {{kSep, 428}, {kToggle, 400}, {kSep2, 4028}, {kMarker2, 4000}},
         {kSep, kSep2}},
        // A half without a seat is never given one.
        {{{kSep, 900}, {kMarker2, 4000}}, {{kSep, 900}, {kMarker2, 4000}}, {}},
    };
    for (const auto& c : cases) {
        auto w = OwnItems::weldedSeats(c.seats, kGap);
        EXPECT_EQ(w.seats, c.expected);
        EXPECT_EQ(w.fixed, c.fixed);
    }
}

TEST(DividerPairs, SettlingRepeatedlyNeverDriftsTheDivider) {
    const Seats start = {{kSep, 492}, {kToggle, 464}, {kLogo, 492}, {kSep2, 825}, {kMarker2, 797}};
    Seats s = start;
    for (int i = 0; i < 6; ++i) {
        s = OwnItems::settleOnce(s, OwnItems::positionLadder, true, i % 2 == 1);
        EXPECT_EQ(s[kSep], 492);
        EXPECT_LT(s[kLogo], s[kSep]);
        EXPECT_GT(s[kLogo], s[kToggle]);
        EXPECT_EQ(s[kToggle], 492 - kGap);
    }
    // Without the logo rule, a toggle rung that is not the weld gap leaves
    // the logo tied with a divider that walks right on every pass.
    auto decoy = OwnItems::positionLadder;
    for (auto& r : decoy)
        if (r.name == kToggle) r.offset = -30;
    Seats walked = start;
    for (int i = 0; i < 5; ++i) walked = OwnItems::settleOnce(walked, decoy, false, i % 2 == 1);
    EXPECT_LT(walked[kSep], 492);
    EXPECT_EQ(walked[kLogo], walked[kSep]);
}

class DividerPairsStored : public orvtest::BarTest {};

TEST_F(DividerPairsStored, LaunchWeldsStoredSeatsAndAHealthySetIsLeftAlone) {
    SeatStore::setSeat(kSep, 900);
    SeatStore::setSeat(kToggle, 400);
    SeatStore::setSeat(kLogo, 950);
    EXPECT_EQ(OwnItems::enforceDividerPairs(), (std::vector<std::string>{kSep, kLogo}));
    EXPECT_EQ(SeatStore::seat(kSep), 428.0);
    EXPECT_EQ(SeatStore::seat(kLogo), 426.0);
    EXPECT_EQ(OwnItems::storedSnapshot()[kSep], 428) << "the welded seats are remembered";
    EXPECT_TRUE(OwnItems::enforceDividerPairs().empty());
}

TEST_F(DividerPairsStored, ADragRepairsOnlyThePairThatMoved) {
    SeatStore::setSeat(kSep, 900);
    SeatStore::setSeat(kToggle, 872);
    SeatStore::setSeat(kSep2, 20000);
    SeatStore::setSeat(kMarker2, 19972);

    SeatStore::setSeat(kToggle, 700); // the person dragged the caret
    EXPECT_EQ(OwnItems::repairDividerPairs({kToggle, "orvelline.clock"}), (std::vector<std::string>{kSep, kToggle}));
    EXPECT_EQ(SeatStore::seat(kSep), 728.0);

    SeatStore::setSeat(kSep2, 15000); // ... then the always-hidden line
    EXPECT_EQ(OwnItems::repairDividerPairs({kSep2}), (std::vector<std::string>{kSep2, kMarker2}));
    EXPECT_EQ(SeatStore::seat(kMarker2), 14972.0);
    EXPECT_EQ(SeatStore::seat(kSep), 728.0);

    // Both halves moved: the marker leads. Nothing to write once welded.
    SeatStore::setSeat(kSep, 1000);
    SeatStore::setSeat(kToggle, 650);
    EXPECT_EQ(OwnItems::repairDividerPairs({kSep, kToggle}).size(), 2u);
    EXPECT_EQ(SeatStore::seat(kSep), 678.0);
    EXPECT_TRUE(OwnItems::repairDividerPairs({kSep, kToggle}).empty());
    SeatStore::setSeat(kMarker2, std::nullopt);
    EXPECT_TRUE(OwnItems::repairDividerPairs({kSep2}).empty());
}

// A drag the window server stores in another process is seen by no
// listener here: the seats the pair last stood welded at tell which half
// moved, so the next weld (a rebuild, the next launch) keeps the drag.
TEST_F(DividerPairsStored, ADividerDraggedOffAMarkerThatStayedTakesItsMarkerAlong) {
    const auto dropInAnotherProcess = [](const std::string& name, double seat) {
        platform::defaults::DomainFile(SeatStore::ownDefaults().filePath())
            .write({{SeatStore::key(name), platform::Value(seat)}});
    };
    struct Case {
        const char* what;
        std::string dragged;
        double to;
        double separator, toggle; // after the next weld
    } cases[] = {
        {"the line dragged: the caret follows it", kSep, 990, 990, 962},
        {"the caret dragged: the line follows it", kToggle, 700, 728, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // This process's seats, written behind, land after the drag:
            // they do not undo it.
            orvtest::WriteBehindGate gate;
            SeatStore::setSeat(kSep, 943);
            SeatStore::setSeat(kToggle, 915);
            SeatStore::setSeat(kLogo, 941);
            EXPECT_TRUE(OwnItems::enforceDividerPairs().empty()) << "welded at the start";
            dropInAnotherProcess(c.dragged, c.to);
            (void)OwnItems::enforceDividerPairs();
            gate.releaseAndDrain();
        }
        EXPECT_EQ(SeatStore::seat(kSep), c.separator);
        EXPECT_EQ(SeatStore::seat(kToggle), c.toggle);
        EXPECT_LT(*SeatStore::seat(kLogo), *SeatStore::seat(kSep)) << "the logo stays right of the line";
        EXPECT_TRUE(OwnItems::enforceDividerPairs().empty()) << "welded again, nothing more to write";
    }
    // Nothing remembered (a first launch): the marker leads, as before.
    SeatStore::ownDefaults().remove(OwnItems::weldedPairsKey);
    SeatStore::ownDefaults().synchronize();
    dropInAnotherProcess(kSep, 1100);
    (void)OwnItems::enforceDividerPairs();
    EXPECT_EQ(SeatStore::seat(kSep), 728.0);
}

TEST(DividerPairs, PartnersComeAlongWithinTheirOwnPair) {
    using S = std::set<std::string>;
    EXPECT_EQ(OwnItems::withPartners({kSep}), (S{kSep, kToggle}));
    EXPECT_EQ(OwnItems::withPartners({kToggle}), (S{kSep, kToggle}));
    EXPECT_EQ(OwnItems::withPartners({kSep2}), (S{kSep2, kMarker2}));
    EXPECT_EQ(OwnItems::withPartners({"orvelline.clock"}), (S{"orvelline.clock"}));
    EXPECT_EQ(OwnItems::withPartners({}), S{});
}

TEST(DividerPairs, AMovedLogoCarriesOnlyTheReadoutsThatWouldEndUpBesideOrLeftOfIt) {
    const std::vector<std::pair<std::string, double>> readouts = {
        {"orvelline.clock", 550}, {"orvelline.battery", 650}, {"orvelline.wifi", 663}, {"orvelline.weather", 1000}};
    EXPECT_EQ(OwnItems::carriedReadouts(640, 908, readouts, 20),
              (std::vector<OwnItems::SeatMove>{{"orvelline.wifi", 663, 620}, {"orvelline.battery", 650, 600}}));
    // Far enough right already: nothing moves; behind the old divider: never pulled across.
    EXPECT_TRUE(OwnItems::carriedReadouts(900, 908, {{"orvelline.clock", 550}, {"orvelline.battery", 600}}, 20).empty());
    EXPECT_TRUE(OwnItems::carriedReadouts(640, 500, readouts, 20).empty());
}

TEST(DividerPairs, OneRuleSaysWhetherTheMarkerFollowsItsDraggedSpacer) {
    using Step = OwnItems::PairStep;
    using P = std::optional<OwnItems::SeatPair>;
    const std::optional<bool> none, under = true, clear = false;
    struct Case {
        const char* what;
        double spacer, marker;
        P welded, apart;
        std::optional<bool> placeUnderNotch;
        Step step;
    } cases[] = {
        {"welded", 943, 915, P{{943, 915}}, P{}, none, Step::welded},
        {"the spacer dragged, no reading (a launch)", 1030, 915, P{{943, 915}}, P{}, none, Step::follow},
        {"the spacer dragged, its marker's place clear", 1030, 915, P{{943, 915}}, P{}, clear, Step::follow},
        {"the spacer dragged, its marker's place under the notch", 1030, 915, P{{943, 915}}, P{}, under, Step::apart},
        {"left apart at these seats, no newer reading", 1030, 915, P{{943, 915}}, P{{1030, 915}}, none, Step::apart},
        {"left apart at these seats, a newer reading clear", 1030, 915, P{{943, 915}}, P{{1030, 915}}, clear,
         Step::follow},
        {"left apart at other seats", 1100, 915, P{{943, 915}}, P{{1030, 915}}, none, Step::follow},
        {"the marker moved: the spacer comes to it", 943, 700, P{{943, 915}}, P{}, none, Step::reweld},
        {"nothing remembered: the marker leads", 1030, 915, P{}, P{}, under, Step::reweld},
    };
    for (const auto& c : cases) {
        const double gap = OwnItems::dividerPairGap;
        EXPECT_EQ(OwnItems::pairStep(c.spacer, c.marker, c.welded, c.apart, c.placeUnderNotch, gap), c.step) << c.what;
    }
}
