// The move-icon and census verbs: side names, the plan seat and its answer,
// the census text before and from macOS 27, and both verbs over the wire
// (a side that is not text is refused by the verb's own rule).
#include <gtest/gtest.h>

#include "Orvelline/boards/BoardVerbs.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/boards/SecondRowRender.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/verbs/PictureFile.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "tests/boards/LiveBarFixture.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"

using namespace orv;
using K = PlanSide;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

const std::string* lineWith(const std::vector<std::string>& all, const std::string& part) {
    for (const auto& l : all)
        if (l.find(part) != std::string::npos) return &l;
    return nullptr;
}

TEST(MoveIconSides, NamesInAnyCaseAndNothingElse) {
    const std::pair<const char*, std::optional<K>> cases[] = {
        {"main", K::keep},       {"Main", K::keep},     {"MAINSTAGE", K::keep},  {"Keep", K::keep},
        {"row1", K::hide},       {"HIDE", K::hide},     {"row2", K::alwaysHide}, {"AlwaysHide", K::alwaysHide},
        {"row 1", std::nullopt}, {"", std::nullopt},    {"unknown", std::nullopt}, {"main ", std::nullopt},
    };
    for (const auto& [name, side] : cases) EXPECT_EQ(MoveIconVerb::side(name), side) << name;
}

class BoardVerbs : public orvtest::LiveBar {
protected:
    void TearDown() override {
        platform::Defaults::standard().remove(CurtainState::twoDividersKey);
        LiveBar::TearDown();
    }
    static void twoDividers(bool on) { platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(on)); }
};

TEST_F(BoardVerbs, MoveIconSeatsTheAppInThePlanAndAnswersWithTheSavedSide) {
    twoDividers(false);
    struct Case {
        std::string bundle;
        const char* side;
        std::string text;
        bool ok;
    } cases[] = {
        {"", "main", MoveIconVerb::refusal, false},
        {std::string(MoveIconVerb::maxBundleBytes + 1, 'a'), "main", MoveIconVerb::refusal, false},
        {"com.getdropbox.dropbox", "row 1", MoveIconVerb::refusal, false},
        // No bundle id holds control characters or runs past 255 bytes.
        {"com.a\tb", "row1", MoveIconVerb::refusal, false},
        {"\x01\x02\x03\x7f" "1", "row1", MoveIconVerb::refusal, false},
        {"", "main", MoveIconVerb::refusal, false},
        {"com.getdropbox.dropbox", "Row1", "com.getdropbox.dropbox: the saved plan puts it in Row 1", true},
        {"com.getdropbox.dropbox", "MAIN", "com.getdropbox.dropbox: the saved plan puts it in Main Stage", true},
        // Without the always-hidden pair Row 2 is Row 1.
        {"com.nordvpn.macos", "row2", "com.nordvpn.macos: the saved plan puts it in Row 1", true},
    };
    for (const auto& c : cases) {
        const IconPlan before = IconPlan::load();
        EXPECT_EQ(MoveIconVerb::perform(c.bundle, c.side), (std::pair<std::string, bool>{c.text, c.ok}))
            << c.bundle << " " << c.side;
        if (!c.ok) {
            EXPECT_EQ(IconPlan::load(), before) << "a refusal changes nothing";
        }
    }
    const std::string events = eventLogText();
    EXPECT_NE(events.find("com.nordvpn.macos -> Row 2 (remote; com.nordvpn.macos"), std::string::npos) << events;
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf("Dropbox")), K::keep);
}

TEST_F(BoardVerbs, TheCensusListsOwnItemsTheDividerAndEachItemAgainstThePlan) {
    toStage("Dropbox");
    const auto items = Census::menuBarItems();
    const auto placed = BucketModel::placed(items);
    const auto anchors = BucketModel::zoneAnchors(placed);
    ASSERT_TRUE(anchors.dividerX);
    // One item on each side of the divider; the plan's catch-all puts both in Row 1.
    const PlacedItem* stage = nullptr;
    const PlacedItem* row1 = nullptr;
    for (const auto& p : placed) {
        if (p.ours || !p.onBar || p.bundle.empty()) continue;
        const K real = BucketModel::realZone(p.x, anchors.dividerX, anchors.alwaysX);
        if (real == K::keep && !stage && p.app != "Control Center") stage = &p;
        if (real == K::hide && !row1 && p.app != "Kestrelo") row1 = &p;
    }
    ASSERT_TRUE(stage && row1);
    IconPlan plan;
    plan.hide = {IconPlan::catchAllId};
    ASSERT_TRUE(plan.save(false));

    const auto [text, ok] = CensusVerb::report(items);
    EXPECT_TRUE(ok);
    const auto all = lines(text);
    EXPECT_EQ(all[0], "divider measured: yes · divider x " + wholeText(*anchors.dividerX) +
                          " · collapsed: no · Row 2 open: no");
    EXPECT_EQ(all[1].rfind("  ours  x ", 0), 0u) << all[1];
    ASSERT_TRUE(lineWith(all, "  ours  x ") && lineWith(all, "  Orvelline divider"));
    const std::string* wrong = lineWith(all, "  " + stage->fullName());
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, "  x " + wholeText(stage->x) + " y " + wholeText(stage->y) + " bar  Main Stage  " +
                          stage->fullName() + "  <- plan wants Row 1 (catch-all)");
    const std::string* right = lineWith(all, "  " + row1->fullName());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->substr(right->size() - row1->fullName().size() - 7), "Row 1  " + row1->fullName())
        << "in the right row: no suffix at all";
    const std::string* summary = lineWith(all, " icons; ");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->substr(summary->size() - 31), " not in the row the plan wants:");
}

TEST_F(BoardVerbs, TheCensusSaysWhatItCouldNotMeasure) {
    auto noDivider = Census::menuBarItems();
    std::erase_if(noDivider, [](const BarItem& i) { return i.label == Curtain::dividerLabel; });
    const auto [text, ok] = CensusVerb::report(noDivider);
    EXPECT_FALSE(ok);
    const auto all = lines(text);
    EXPECT_EQ(all[0].rfind("divider measured: NO · divider x none on the bar · ", 0), 0u) << all[0];
    EXPECT_NE(lineWith(all, " (rows NOT MEASURED without a divider):"), nullptr) << text;

    EXPECT_EQ(CensusVerb::report(std::vector<BarItem>{}), (std::pair<std::string, bool>{CensusVerb::noIcons, false}));
    revokeAccessibility();
    Permissions::resetForTests();
    EXPECT_EQ(CensusVerb::report(), (std::pair<std::string, bool>{CensusVerb::noGrant, false}));
    (void)platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
    Permissions::resetForTests();
}

TEST_F(BoardVerbs, OnMacOS27TheCensusReportsTheConcealmentAndAMissingButton) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(Concealer27::inUse());
    for (const auto& item : server().bar().items)
        if (item.autosave == OwnItems::logoName) {
            ASSERT_TRUE(server().removeItem(item.serial));
        }
    const auto [text, ok] = CensusVerb::report();
    EXPECT_TRUE(ok) << "the concealment path always answers landed";
    const auto all = lines(text);
    const std::string* head = lineWith(all, "macOS 27: rows are kept by hiding · ");
    ASSERT_TRUE(head) << text;
    const std::string* button = lineWith(all, "Orvelline button x ");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->rfind("Orvelline button x NOT MEASURED (not on the bar) · 0 icons stay left of it with the "
                            "curtain closed · 0 left of it on the bar now · 0 row icons right of it",
                            0),
              0u)
        << *button;
    EXPECT_NE(lineWith(all, "Built-in display: "), nullptr);
    EXPECT_EQ(lineWith(all, "(left of the Orvelline button"), nullptr);
}

// Both verbs answered over the socket folder of this test's Mac: the app's
// endpoint holds the app socket and is armed; another endpoint asks.
class BoardVerbsWire : public ::testing::Test {
protected:
    std::unique_ptr<platform::DistributedNotificationCenter> app, asker;
    static platform::ws::WindowServer& server() { return platform::ws::WindowServer::shared(); }
    void SetUp() override {
        orvtest::useScratchSupportDir();
        platform::privacy::setIdentityForTests(std::string(orvtest::kProductId));
        Census::resetForTests();
        Permissions::resetForTests();
        RunningApps::resetForTests();
        RemoteVerb::resetForTests();
        ASSERT_TRUE(server().reset());
        platform::ws::WindowServer::ProcessInfo me;
        me.pid = platform::host::pid();
        me.bundleId = orvtest::kProductId;
        me.name = "Orvelline";
        me.executablePath = platform::host::executablePath();
        ASSERT_TRUE(server().registerProcess(me));
        app = std::make_unique<platform::DistributedNotificationCenter>();
        asker = std::make_unique<platform::DistributedNotificationCenter>();
        ASSERT_TRUE(app->claimAppSocket(orvtest::kProductId));
        MoveIconVerb::arm();
        CensusVerb::arm();
        RowRenderVerb::arm();
        RowVerb::arm();
        RemoteVerb::arm(*app);
    }
    void TearDown() override {
        SecondRowController::shared().hide();
        RemoteVerb::resetForTests();
        app->releaseAppSocket();
        asker.reset();
        app.reset();
        platform::privacy::setIdentityForTests(std::nullopt);
    }
    // Posts one request and waits for its reply: (summary, landed).
    std::optional<std::pair<std::string, bool>> ask(const std::string& request, const std::string& reply,
                                                    platform::UserInfo info) {
        std::optional<std::pair<std::string, bool>> got;
        const std::string token = RemoteVerb::makeToken();
        auto observer = asker->addObserver(reply, token, [&](const platform::Notification& n) {
            got = std::pair{n.stringValue("summary").value_or(""), n.boolValue("landed").value_or(false)};
        });
        platform::Notification note;
        note.name = request;
        note.object = token;
        note.userInfo = std::move(info);
        EXPECT_TRUE(asker->post(note));
        EXPECT_TRUE(notifytest::pumpUntil([&] { return got.has_value(); }));
        asker->removeObserver(observer);
        return got;
    }
};

TEST_F(BoardVerbsWire, AMoveIconSideThatIsNotTextGetsTheVerbsOwnRefusal) {
    EXPECT_TRUE(MoveIconVerb::isArmed() && CensusVerb::isArmed());
    using Answer = std::pair<std::string, bool>;
    const Answer refused{MoveIconVerb::refusal, false};
    struct Case {
        platform::UserInfo info;
        Answer answer;
    } cases[] = {
        {{{"bundle", std::string("com.getdropbox.dropbox")}, {"side", int64_t(1)}}, refused},
        {{{"bundle", true}, {"side", std::string("main")}}, refused},
        {{{"bundle", std::string("com.getdropbox.dropbox")}}, refused},
        {{{"bundle", std::string("com.getdropbox.dropbox")}, {"side", std::string("row1")}},
         {"com.getdropbox.dropbox: the saved plan puts it in Row 1", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(MoveIconVerb::requestName(), MoveIconVerb::replyName(), c.info), c.answer);
}

// The channel lets render-row's path through, so every path it cannot use
// is answered with the verb's one refusal.
TEST_F(BoardVerbsWire, ARenderRowPathItCannotUseGetsTheVerbsOwnRefusal) {
    using Answer = std::pair<std::string, bool>;
    struct Case {
        platform::UserInfo info;
        Answer answer;
    } cases[] = {
        {{{"path", std::string("row.png")}}, {*PictureFile::refusal("row.png"), false}},
        {{{"path", std::string("/tmp/row.jpg")}, {"row2", true}}, {*PictureFile::refusal("/tmp/row.jpg"), false}},
        {{{"path", int64_t(7)}}, {*PictureFile::refusal(""), false}},
        {{{"path", std::string("/tmp/row.png")}, {"row2", std::string("yes")}},
         {"The render-row request has \"row2\" that is not a Boolean; nothing changed.", false}},
        // No folder is made for the picture.
        {{{"path", platform::fs::home() + "/no/such/row.png"}},
         {"Refused: there is no folder " + platform::fs::home() + "/no/such; nothing was written.", false}},
        {{}, {*PictureFile::refusal(""), false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(RowRenderVerb::requestName(), RowRenderVerb::replyName(), c.info), c.answer);
    EXPECT_FALSE(platform::fs::exists(platform::fs::home() + "/no"));
}

TEST_F(BoardVerbsWire, TheCensusVerbAnswersWithTheTextCensus) {
    platform::ws::ItemRequest r;
    r.autosave = OwnItems::separatorName;
    r.identifier = OwnItems::separatorName;
    r.description = Curtain::dividerLabel;
    r.length = 8;
    ASSERT_TRUE(server().createItem(platform::host::pid(), r));
    const auto got = ask(CensusVerb::requestName(), CensusVerb::replyName(), {});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->second) << got->first;
    EXPECT_EQ(got->first.rfind("divider measured: yes · divider x ", 0), 0u) << got->first;
    EXPECT_NE(got->first.find("  Dropbox"), std::string::npos) << got->first;
}

// The row verb opens the strip under the bar, closes it, and answers with
// what it read back after the strip settled.
TEST_F(BoardVerbsWire, TheRowVerbOpensAndClosesTheStripAndReadsItBack) {
    auto statCount = [](const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    };
    const int before = statCount("remote.row");
    auto got = ask(RemoteVerb::rowName(), RemoteVerb::rowReplyName(), {{"open", true}});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->second) << got->first;
    EXPECT_EQ(got->first.rfind("Row 1 strip open (asked to open); frame x 0, width ", 0), 0u) << got->first;
    EXPECT_TRUE(SecondRowController::shared().isOpen());
    got = ask(RemoteVerb::rowName(), RemoteVerb::rowReplyName(), {{"open", false}});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->second) << got->first;
    EXPECT_EQ(got->first.rfind("Row 1 strip closed (asked to close); frame ", 0), 0u) << got->first;
    EXPECT_FALSE(SecondRowController::shared().isOpen());
    EXPECT_EQ(statCount("remote.row"), before + 2);
}

TEST(RowVerbSummary, SaysTheStateTheRequestTheFrameTheCurtainAndTheStyle) {
    EXPECT_EQ(RowVerb::summary(true, true, platform::Rect(0, 37, 1512, 46), false, "curtain"),
              "Row 1 strip open (asked to open); frame x 0, width 1512, height 46; curtain open; style curtain.");
    EXPECT_EQ(RowVerb::summary(false, true, std::nullopt, true, "chevron"),
              "Row 1 strip closed (asked to open); frame none; curtain closed; style chevron.");
}

} // namespace
