// Placed items, plan sides and the plan index: names, own-item tests, id
// splitting and the matching rules every component classifies items by.
#include <set>

#include <gtest/gtest.h>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {

ProfileImport::InstalledTest installed(std::set<std::string> ids) {
    return [ids = std::move(ids)](const std::string& id) { return ids.count(id) != 0; };
}

PlacedItem item(const std::string& bundle, const std::string& label, const std::string& identifier = "") {
    return PlacedItem(bundle, "App", label, identifier, 100, 20, 6);
}

TEST(PlacedItemTest, ShortNameFallsBackForLabelsThatNameNothing) {
    struct Case {
        std::string app, label, want;
    };
    const Case cases[] = {
        {"Clock", "10:42", "Clock"},
        {"Cal", "Thursday, March 12", "Cal"},
        {"Cal", "March", "March"}, // a month without a day number is kept
        {"Tool", "com.example.tool", "Tool"},
        {"Tool", "StatusItem", "Tool"},
        {"Tool", "MenuIconView", "Tool"},
        {"Tool", "Big Icon", "Big Icon"}, // a phrase with a space is kept
        {"Tool", "  Dropbox\n", "Dropbox"},
        {"Tool", "ab", "Tool"},
        {"Tool", "12345", "Tool"},
        {"Tool", "Wi-Fi", "Wi-Fi"},
        {"Tool", "é́x", "Tool"}, // two characters, three code points
        {"", "", "Untitled item"},
        {"", "10:42", "Untitled item"},
    };
    for (const auto& c : cases) {
        PlacedItem p("b", c.app, c.label);
        EXPECT_EQ(p.shortName(), c.want) << "label [" << c.label << "]";
    }
}

TEST(PlacedItemTest, FullNameLeavesOutALabelThatOnlyRepeatsTheApp) {
    EXPECT_EQ(PlacedItem("b", "Dropbox", "dropbox").fullName(), "Dropbox");
    EXPECT_EQ(PlacedItem("b", "Dropbox", "  ").fullName(), "Dropbox");
    EXPECT_EQ(PlacedItem("b", "Control Center", "Wi-Fi, connected").fullName(), "Control Center: Wi-Fi, connected");
}

TEST(PlacedItemTest, OwnDividersAreRecognisedByAutosaveNameOrElseLabelOnlyWhenOurs) {
    struct Case {
        std::string label, identifier;
        bool ours, divider, marker, alwaysDivider, mainDivider, theDivider;
    };
    const Case cases[] = {
        {"Orvelline divider", "", true, true, false, false, true, true},
        {"Orvelline always-hidden line", "", true, true, true, false, true, false},
        {"Orvelline always-hidden divider", "", true, true, false, true, false, false},
        {"orvelline DIVIDER", "", true, true, false, false, true, true},
        {"Orvelline", "", true, false, false, false, false, false},
        {"divider", "", false, false, false, false, false, false},
        // An autosave name decides, whatever the label says.
        {"Renamed", "orvelline.hide.separator", true, true, false, false, true, true},
        {"Renamed", "orvelline.hide.separator2", true, true, false, true, false, false},
        {"Renamed", "orvelline.hide.marker2", true, true, true, false, true, false},
        {"Orvelline divider", "orvelline.clock", true, false, false, false, false, false},
        {"Orvelline divider", "orvelline.hide.separator", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        PlacedItem p("b", "App", c.label, c.identifier, 0, 0, 0, c.ours);
        SCOPED_TRACE(c.label + " / " + c.identifier);
        EXPECT_EQ(p.isOrvellineDivider(), c.divider);
        EXPECT_EQ(p.isAlwaysHiddenMarker(), c.marker);
        EXPECT_EQ(p.isAlwaysHiddenDivider(), c.alwaysDivider);
        EXPECT_EQ(p.isMainDivider(), c.mainDivider);
        EXPECT_EQ(p.isTheDivider(), c.theDivider);
    }
    // The marker by its identifier, whatever its label says.
    EXPECT_FALSE(PlacedItem("b", "App", "Orvelline divider", "orvelline.hide.marker2", 0, 0, 0, true).isTheDivider());
}

TEST(PlacedItemTest, ConstructorTakesWidthBeforeYAndDefaultsOnBar) {
    PlacedItem p("b", "a", "l", "id", 10, 22, 6);
    EXPECT_EQ(p.width, 22);
    EXPECT_EQ(p.y, 6);
    EXPECT_FALSE(p.ours);
    EXPECT_TRUE(p.onBar);
}

TEST(PlanSideTest, StoredStringsAndDragTargets) {
    struct Case {
        PlanSide side;
        const char* raw;
        bool hides;
        const char* one;
        const char* two;
    };
    const Case cases[] = {
        {PlanSide::keep, "keep", false, "to the RIGHT of the divider", "to the RIGHT of the divider"},
        {PlanSide::hide, "hide", true, "to the LEFT of the divider", "BETWEEN the two dividers"},
        {PlanSide::alwaysHide, "alwaysHide", true, "to the LEFT of the divider",
         "to the LEFT of the dashed always-hidden divider"},
        {PlanSide::unknown, "unknown", false, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(rawValue(c.side), c.raw);
        EXPECT_EQ(planSide(c.raw), c.side);
        EXPECT_EQ(hidesFromBar(c.side), c.hides);
        EXPECT_EQ(dragTarget(c.side, false), c.one);
        EXPECT_EQ(dragTarget(c.side, true), c.two);
    }
    EXPECT_FALSE(planSide("Keep"));
    EXPECT_FALSE(planSide("ALWAYSHIDE"));
    EXPECT_FALSE(planSide(""));
}

TEST(ProfileImportTest, SplitKeepsTheLongestInstalledPrefix) {
    auto known = installed({"com.a", "com.a-b", "org.x", "com.example.vpn"});
    struct Case {
        std::string id;
        std::optional<ProfileImport::Split> want;
    };
    const Case cases[] = {
        {"com.a-b-Item-0", ProfileImport::Split{"com.a-b", "Item-0"}},
        {"com.a-c", ProfileImport::Split{"com.a", "c"}},
        {"com.a", ProfileImport::Split{"com.a", ""}},
        {"org.x--", ProfileImport::Split{"org.x", "-"}},
        {"com.example.vpn-.module.cpu", ProfileImport::Split{"com.example.vpn", ".module.cpu"}},
        {"com.nosuchvendor.nosuchapp.definitelynot-Item-0", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileImport::split(c.id, known), c.want) << c.id;
    }
}

TEST(ProfileImportTest, SplitAsksTheSimulatedMacWhatIsInstalled) {
    auto s = ProfileImport::split("com.apple.Safari-Item-0");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bundle, "com.apple.Safari");
    EXPECT_EQ(s->suffix, "Item-0");
    EXPECT_FALSE(ProfileImport::split("com.nosuchvendor.nosuchapp.definitelynot"));
    EXPECT_FALSE(ProfileImport::split("a.b.c-Item-0"));
}

TEST(PlanIndexTest, NormKeepsLettersAndNumbersLowerCased) {
    EXPECT_EQ(PlanIndex::norm("Wi-Fi"), "wifi");
    EXPECT_EQ(PlanIndex::norm("WiFi"), "wifi");
    EXPECT_EQ(PlanIndex::norm(""), "");
    EXPECT_EQ(PlanIndex::norm("Ünïcode 42!"), "ünïcode42");
    EXPECT_EQ(PlanIndex::norm("CPU 12% MEM 61%"), "cpu12mem61");
}

TEST(PlanIndexTest, BuildsEntriesInPlanOrderWithTheCatchAllAndRawLeftovers) {
    IconPlan plan;
    plan.show = {"com.a-WiFi", "special.AllOtherItems"};
    plan.hide = {"com.a-Battery", "not.installed-Item-0", ""};
    plan.alwaysHide = {"com.b", "com.a-WiFi"};
    PlanIndex one(plan, false, installed({"com.a", "com.b"}));
    ASSERT_EQ(one.byBundle.at("com.a").size(), 3u);
    EXPECT_EQ(one.byBundle.at("com.a")[0].side, PlanSide::keep);
    EXPECT_EQ(one.byBundle.at("com.a")[1].suffix, "Battery");
    EXPECT_EQ(one.byBundle.at("com.a")[2].side, PlanSide::hide) << "always-hidden counts as hidden with one divider";
    EXPECT_EQ(one.catchAll, PlanSide::keep);
    EXPECT_FALSE(one.mentions("special.AllOtherItems"));
    // Ids that name no installed application are kept as written, never dropped.
    ASSERT_EQ(one.unsplit.size(), 2u);
    EXPECT_EQ(one.unsplit[0], std::make_pair(std::string("not.installed-Item-0"), PlanSide::hide));
    EXPECT_EQ(one.unsplit[1].first, "");

    PlanIndex two(plan, true, installed({"com.a", "com.b"}));
    EXPECT_EQ(two.byBundle.at("com.b")[0].side, PlanSide::alwaysHide);
    EXPECT_EQ(two.byBundle.at("com.a")[2].side, PlanSide::alwaysHide);

    // The last list that holds the catch-all decides.
    plan.hide.push_back("special.AllOtherItems");
    EXPECT_EQ(PlanIndex(plan, false, installed({})).catchAll, PlanSide::hide);
}

TEST(PlanIndexTest, MatchingTable) {
    auto known = installed({"com.ctl", "com.stats", "com.kest", "com.bt", "com.one", "com.short"});
    IconPlan plan;
    plan.show = {"com.ctl-WiFi", "com.stats-eu.exelban.Stats.time", "com.bt-Sound", "special.AllOtherItems",
                 "com.short-a.b"};
    plan.hide = {"com.ctl-Battery", "com.stats-eu.exelban.Stats.module.cpu", "com.kest-Item-0", "com.one-Item-0",
                 "com.one-Item-1", "com.bt-Bluetooth", "com.short-zz"};
    const PlanIndex index(plan, false, known);

    struct Case {
        const char* what;
        PlacedItem item;
        std::optional<std::string> id; // absent: no entry
        PlanSide side;
    };
    const Case cases[] = {
        {"normalisation removes the hyphen", item("com.ctl", "Wi-Fi"), "com.ctl-WiFi", PlanSide::keep},
        {"a split app's other item", item("com.ctl", "Battery, 76 percent"), "com.ctl-Battery", PlanSide::hide},
        {"the last dotted part of a sub-bundle suffix", item("com.stats", "CPU"),
         "com.stats-eu.exelban.Stats.module.cpu", PlanSide::hide},
        {"an unmatchable label in a split app is unknown, never the catch-all", item("com.stats", "Item-0"),
         std::nullopt, PlanSide::unknown},
        {"the identifier when the label names nothing", item("com.bt", "status menu", "Bluetooth"),
         "com.bt-Bluetooth", PlanSide::hide},
        {"an identifier matching no suffix", item("com.bt", "status menu", "Volume"), std::nullopt,
         PlanSide::unknown},
        {"a whole app on one side resolves whatever the label", item("com.one", "anything at all"), "com.one-Item-0",
         PlanSide::hide},
        {"an app named once", item("com.kest", "Kestrelo"), "com.kest-Item-0", PlanSide::hide},
        {"an app the plan never mentions gets the catch-all", item("com.other", "Other"), std::nullopt,
         PlanSide::keep},
        {"a one-letter label matches every suffix containing it: sides disagree", item("com.bt", "o"),
         std::nullopt, PlanSide::unknown},
        {"suffixes under 3 characters never match by name", item("com.short", "ab"), std::nullopt,
         PlanSide::unknown},
        {"an empty bundle (app gone) falls to the catch-all", item("", "Wi-Fi"), std::nullopt, PlanSide::keep},
    };
    for (const auto& c : cases) {
        auto e = index.entry(c.item);
        if (c.id) {
            ASSERT_TRUE(e) << c.what;
            EXPECT_EQ(e->first, *c.id) << c.what;
        } else {
            EXPECT_FALSE(e) << c.what;
        }
        EXPECT_EQ(index.side(c.item), c.side) << c.what;
    }

    plan.show.erase(plan.show.begin() + 3); // without the catch-all, unmentioned apps are unknown
    EXPECT_EQ(PlanIndex(plan, false, known).side(item("com.other", "Other")), PlanSide::unknown);
}

TEST(PlanIndexTest, TwinItemsOfOneLabelGetTheSameEntry) {
    // Two items of one app with one label cannot be told apart: both get the
    // first matching entry when the candidates agree, none when they differ.
    IconPlan agree;
    agree.show = {"com.k-Kestrelo.main"};
    agree.hide = {"com.k-Other", "com.k-Kestrelo.extra"};
    PlanIndex a(agree, false, installed({"com.k"}));
    auto e = a.entry(item("com.k", "Kestrelo"));
    EXPECT_FALSE(e) << "the two Kestrelo entries disagree on the side";
    IconPlan same;
    same.show = {"com.k-Other"};
    same.hide = {"com.k-Kestrelo.main", "com.k-Kestrelo.extra"};
    PlanIndex b(same, false, installed({"com.k"}));
    e = b.entry(item("com.k", "Kestrelo"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->first, "com.k-Kestrelo.main");
    EXPECT_EQ(e->second, PlanSide::hide);
}

class PlacedCensus : public orvtest::BarTest {};

TEST_F(PlacedCensus, OnBarIsComputedFromTheFrameAndTheNotch) {
    auto bands = OwnItems::barBands();
    ASSERT_FALSE(bands.empty());
    using platform::Rect;
    EXPECT_TRUE(OwnItems::onABar(Rect(1196, 6, 36, 24)));
    EXPECT_TRUE(OwnItems::onABar(Rect(-9100, 6, 36, 24))) << "pushed off the left edge is still on the bar";
    EXPECT_FALSE(OwnItems::onABar(Rect(700, 6, 30, 24))) << "wholly in the dead zone";
    EXPECT_TRUE(OwnItems::onABar(Rect(655, 6, 162, 24))) << "straddling the dead zone's left edge";
    EXPECT_FALSE(OwnItems::onABar(Rect(300, 958, 30, 24))) << "parked at the bottom of the display";
    EXPECT_FALSE(OwnItems::onABar(Rect(1196, 6, 0, 24))) << "zero width";

    auto placed = Census::placed();
    ASSERT_FALSE(placed.empty());
    int offBar = 0;
    for (const auto& p : placed) offBar += p.onBar ? 0 : 1;
    // Quenlow straddles the dead zone; nothing of the default bar is parked.
    EXPECT_EQ(offBar, 0);
    for (const auto& p : placed) {
        EXPECT_FALSE(p.ours);
        if (p.app == "Dropbox") {
            EXPECT_EQ(p.bundle, "com.getdropbox.dropbox");
        }
        if (p.app == "ChatGPTHelper") {
            EXPECT_EQ(p.bundle, "");
        }
    }
}

} // namespace
