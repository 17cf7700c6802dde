// The cluster vocabulary and the catalogue: raw names, the table's shape and
// the first-match lookup through identifier and label.
#include <gtest/gtest.h>

#include <set>

#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/profiles/BarClusters.hpp"

using namespace orv;

TEST(BarClusters, RawNamesRoundTripAndNothingElseReads) {
    ASSERT_EQ(allClusters.size(), 11u);
    std::set<std::string> raws;
    for (BarCluster c : allClusters) {
        EXPECT_EQ(barCluster(rawValue(c)), c);
        raws.insert(rawValue(c));
        for (const char* text : {title(c), shortTitle(c), question(c), symbol(c)}) EXPECT_STRNE(text, "");
    }
    EXPECT_EQ(raws.size(), 11u);
    EXPECT_STREQ(rawValue(allClusters.front()), "time");
    EXPECT_STREQ(rawValue(allClusters.back()), "other");
    EXPECT_STREQ(shortTitle(BarCluster::context), "Today");
    EXPECT_STREQ(symbol(BarCluster::health), "gauge.with.dots.needle.33percent");
    for (const char* text : {"Time", "", "time ", "others", "clock"}) EXPECT_FALSE(barCluster(text)) << text;
}

TEST(BarClusters, TheCatalogueIsWellFormed) {
    const auto& rules = ClusterCatalog::rules();
    ASSERT_EQ(rules.size(), 68u);
    std::set<std::string> ids, pinned, behind;
    for (const auto& r : rules) {
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_FALSE(r.bundles.empty()) << r.id;
        if (r.match) {
            EXPECT_EQ(PlanIndex::norm(*r.match), *r.match) << r.id;
        }
        if (r.pinned) pinned.insert(r.id);
        if (r.behind) behind.insert(r.id);
        EXPECT_EQ(ClusterCatalog::ruleNamed(r.id), &r);
    }
    for (const auto& r : rules)
        if (r.duplicateOf) {
            EXPECT_NE(ClusterCatalog::ruleNamed(*r.duplicateOf), nullptr) << r.id;
        }
    EXPECT_EQ(pinned, (std::set<std::string>{"system.clock", "system.controlcenter", "system.audiovideo"}));
    EXPECT_EQ(behind, std::set<std::string>{"zentrovahub"});
    EXPECT_EQ(ClusterCatalog::ruleNamed("nothing"), nullptr);
}

TEST(BarClusters, LookupTakesTheFirstRuleThatMatches) {
    const std::string cc = ClusterCatalog::controlCenter, istat = ClusterCatalog::bjangoStatus,
                      own = ClusterCatalog::orvelline;
    struct Row {
        std::string bundle, identifier, label;
        const char* rule; // nullptr: none
    } rows[] = {
        {cc, "com.apple.menuextra.wifi", "Wi-Fi", "system.wifi"},
        {cc, "com.apple.menuextra.clock", "Clock", "system.clock"},
        {cc, "com.apple.menuextra.controlcenter", "Control Center", "system.controlcenter"},
        {cc, "com.apple.menuextra.audiovideo", "Audio and Video Controls", "system.audiovideo"},
        {cc, "com.apple.menuextra.battery", "Battery", "system.battery"},
        {cc, "", "Focus", "system.focus"}, // claimed through its label
        {cc, "com.apple.menuextra.display", "Display", nullptr},
        {"com.example.nothing", "", "Nothing", nullptr},
        // iStat: the rows with a match come first; the plain row catches the rest.
        {istat, "", "", "istat"},
        {istat, "", "CPU", "istat"},
        {istat, "", "Battery", "istat.battery"},
        {istat, "Time", "", "istat.time"},
        // The identifier is tested before the label.
        {istat, "network", "Weather", "istat.network"},
        // Exact bundle: another case is another application.
        {"com.apple.controlCenter", "com.apple.menuextra.wifi", "Wi-Fi", nullptr},
        {own, "orvelline.clock", "", "orvelline.clock"},
        {own, "orvelline.logo", "Orvelline", nullptr},
        {"io.tailscale.ipn.macos", "", "", "tailscale"},
        {"ChatGPTHelper", "", "", "chatgpt"},
    };
    for (const auto& r : rows) {
        const ClusterRule* got = ClusterCatalog::rule(r.bundle, r.identifier, r.label);
        if (!r.rule) {
            EXPECT_EQ(got, nullptr) << r.bundle << " " << r.identifier << " " << r.label;
        } else {
            ASSERT_NE(got, nullptr) << r.rule;
            EXPECT_EQ(got->id, r.rule) << r.bundle << " " << r.identifier << " " << r.label;
        }
    }
    const ClusterRule* wifi = ClusterCatalog::rule(cc, "com.apple.menuextra.wifi", "Wi-Fi");
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->cluster, BarCluster::connection);
    EXPECT_EQ(wifi->rank, 0);
}
