// The before-and-after comparison of a Command-drag: which items macOS
// removed, and whether the dragged item was committed to the far left.
#include <gtest/gtest.h>

#include "Orvelline/boards/RemovalDiff.hpp"

using namespace orv;
using RemovalDiff::Entry;
using RemovalDiff::Positioned;

namespace {

const std::string kOwn = "com.zentrova.orvelline";

Entry dropbox() { return RemovalDiff::entry("com.getdropbox.dropbox", "Dropbox", "Dropbox"); }
Entry slack() { return RemovalDiff::entry("com.tinyspeck.slackmacgap", "Slack", "Slack"); }
Entry ownDivider() { return RemovalDiff::entry(kOwn, "Orvelline", "Orvelline divider"); }
Entry wifi() { return RemovalDiff::entry("com.apple.controlcenter", "Control Center", "Wi-Fi"); }

std::vector<std::string> apps(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.app);
    return out;
}

TEST(RemovalDiff, AnEntryKeysTheItemByBundleAndLabel) {
    const Entry e = RemovalDiff::entry("com.a", "A", "Label");
    EXPECT_EQ(e.id, std::string("com.a") + '\x01' + "Label");
    EXPECT_EQ(e.app, "A");
    EXPECT_EQ(e.bundle, "com.a");
}

TEST(RemovalDiff, ReportsOnlyItemsMacOSTookAway) {
    const std::set<std::string> all{dropbox().bundle, slack().bundle, kOwn, wifi().bundle};
    struct Row {
        const char* what;
        std::vector<Entry> pre, post;
        std::set<std::string> running;
        std::vector<std::string> expected;
    } rows[] = {
        {"a missing item of a running app", {dropbox(), slack()}, {slack()}, all, {"Dropbox"}},
        {"the same bar before and after", {dropbox(), slack()}, {slack(), dropbox()}, all, {}},
        {"an app that quit", {dropbox(), slack()}, {slack()}, {slack().bundle}, {}},
        {"the app's own item", {ownDivider(), slack()}, {slack()}, all, {}},
        {"no running apps at all", {dropbox()}, {}, {}, {}},
        {"two items of one app named twice", {wifi(), RemovalDiff::entry("com.apple.controlcenter", "Control Center", "Sound")},
         {}, all, {"Control Center", "Control Center"}},
        {"a duplicate entry reported once", {dropbox(), dropbox()}, {}, all, {"Dropbox"}},
        {"an item without a bundle", {RemovalDiff::entry("", "Tool", "Tool")}, {}, all, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(apps(RemovalDiff::removed(r.pre, r.post, r.running, kOwn)), r.expected) << r.what;
}

TEST(RemovalDiff, ParkedAndOffscreenItemsAreStillInTheCensus) {
    // The comparison goes by identity, never by position: an item parked
    // below the bar or pushed off screen keeps its id in the post census.
    const std::vector<Entry> pre{dropbox(), slack()};
    EXPECT_TRUE(RemovalDiff::removed(pre, pre, {dropbox().bundle, slack().bundle}, kOwn).empty());
}

TEST(RemovalDiff, TheRemovalSentenceNamesEachAppAndTheWayBack) {
    EXPECT_EQ(RemovalDiff::note({}), "");
    EXPECT_EQ(RemovalDiff::note({dropbox()}),
              "macOS removed Dropbox's icon (releasing a ⌘-drag below the bar is macOS's own remove gesture); "
              "reopen Dropbox's settings to bring it back.");
    EXPECT_EQ(RemovalDiff::note({dropbox(), slack()}),
              "macOS removed Dropbox, Slack's icon (releasing a ⌘-drag below the bar is macOS's own remove "
              "gesture); reopen Dropbox, Slack's settings to bring it back.");
}

TEST(RemovalDiff, AJumpToTheFarLeftIsExplained) {
    const std::string jumped =
        "macOS moved Dropbox to the left end of the bar. That is where the ⌘-drag released, not something "
        "Orvelline did. ⌘-drag it along the bar to put it back, or into the bar's glowing left end to hide it now.";
    const Positioned before{dropbox(), 1173};
    struct Row {
        const char* what;
        std::optional<Positioned> candidate;
        std::vector<Positioned> post;
        bool explained;
    } rows[] = {
        {"moved from 1173 to 80", before, {{slack(), 500}, {dropbox(), 80}}, true},
        {"a shift of 123", before, {{dropbox(), 1050}}, false},
        {"a move to the right", before, {{dropbox(), 1600}}, false},
        {"pushed off screen", before, {{dropbox(), -9000}}, false},
        {"a shift of exactly 300", before, {{dropbox(), 873}}, false},
        {"an x after of exactly -1", Positioned{dropbox(), 400}, {{dropbox(), -1}}, false},
        {"just inside the screen", Positioned{dropbox(), 400}, {{dropbox(), -0.5}}, true},
        {"the dragged item vanished", before, {{slack(), 80}}, false},
        {"no dragged item", std::nullopt, {{dropbox(), 80}}, false},
        {"no post census", before, {}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RemovalDiff::movedLeftNote(r.candidate, r.post), r.explained ? jumped : "") << r.what;
}

} // namespace
