// The layout-sync verb through its handler and the account polling's
// revision checks, on virtual time.
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutVerb.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/settingssync/SyncCadence.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"

using namespace layouttest;

namespace {

class LayoutVerb : public LayoutSyncTest {
protected:
    void SetUp() override {
        LayoutSyncTest::SetUp();
        LS::resetRealizationForTests();
        LS::resetPollingForTests();
        pullWas_ = Services::pullAccount;
        failuresWas_ = Services::pullFailures;
        Services::pullAccount = [this](const std::string& reason, bool cheap, std::function<void(bool)> done) {
            pulls.emplace_back(reason, cheap);
            done(applied);
        };
        Services::pullFailures = [this] { return failures; };
        orv::AccountGate::isOpen = true;
    }
    void TearDown() override {
        LS::resetPollingForTests();
        LS::resetRealizationForTests();
        Services::pullAccount = pullWas_;
        Services::pullFailures = failuresWas_;
        LayoutSyncTest::TearDown();
    }
    struct Answer {
        std::string summary;
        bool landed = false;
        int calls = 0;
    };
    static Answer ask(const std::string& action, const std::string& arg = "") {
        Answer a;
        LS::answerVerb(action, arg, [&a](const std::string& s, bool l) {
            a.summary = s;
            a.landed = l;
            ++a.calls;
        });
        platform::Clock::advance(0);
        EXPECT_EQ(a.calls, 1) << action << " " << arg << ": answered once";
        return a;
    }
    static void personTypes() {
        for (bool down : {true, false})
            platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, down));
    }

    std::vector<std::pair<std::string, bool>> pulls;
    bool applied = false;
    int failures = 0;

private:
    decltype(Services::pullAccount) pullWas_;
    decltype(Services::pullFailures) failuresWas_;
};

TEST_F(LayoutVerb, SeatWordsAndNamesAnswerOnlyWhole) {
    struct Word {
        const char* word;
        std::optional<orv::PlanSide> side;
    } words[] = {{"main", orv::PlanSide::keep}, {"Row1", orv::PlanSide::hide}, {"row2", orv::PlanSide::alwaysHide},
                 {"CURTAIN", orv::PlanSide::hide}, {"sideways", std::nullopt}};
    for (const auto& w : words) EXPECT_EQ(LS::seatSide(w.word), w.side) << w.word;

    orv::PlacedItem dropbox;
    dropbox.bundle = "com.getdropbox.dropbox";
    dropbox.app = "Dropbox";
    dropbox.label = "Dropbox";
    EXPECT_TRUE(LS::seatMatches(dropbox, "dropbox"));
    EXPECT_TRUE(LS::seatMatches(dropbox, "COM.getdropbox.Dropbox"));
    EXPECT_FALSE(LS::seatMatches(dropbox, "Dro")) << "a part of a name is no match";
}

TEST_F(LayoutVerb, EachActionAnswersWithItsSentence) {
    syncing = false;
    struct Row {
        const char* action;
        const char* arg;
        const char* summary;
        bool landed;
    } rows[] = {
        {"publish", "", "Nothing published: this Mac is not signed in to the account.", false},
        {"pull", "", "Nothing pulled: this Mac is not signed in to the account.", false},
        {"realize", "",
         "Armed: Orvelline will move icons into their planned rows after 300s of idle; events.log records "
         "layout.realize with what moved.",
         true},
        {"seat", "Dropbox sideways", "Use: --remote layout-seat <app name or bundle id> <main | row1 | row2>", false},
        {"seat", "row1", "Use: --remote layout-seat <app name or bundle id> <main | row1 | row2>", false},
        {"profile", "", "this Mac follows: Shared by all my Macs\nlayouts: Shared by all my Macs", true},
        {"profile", "rename Trips", "Use: rename <old name> to <new name>", false},
        {"profile", "use Nowhere", "No single layout named \"Nowhere\".", false},
        {"profile", "new Travel",
         "Nothing made: sign in, choose a name no other layout has, and arrange a few icons first.", false},
        {"shuffle", "", "Unknown layout action 'shuffle'.", false},
    };
    for (const auto& r : rows) {
        const auto a = ask(r.action, r.arg);
        EXPECT_EQ(a.summary, r.summary) << r.action << " " << r.arg;
        EXPECT_EQ(a.landed, r.landed) << r.action << " " << r.arg;
    }
    EXPECT_TRUE(pulls.empty()) << "a Mac that is not signed in asks the account nothing";
    EXPECT_TRUE(LS::realization().realizePending);
}

TEST_F(LayoutVerb, ASignedInPublishQueuesThisMacsLayoutWithItsCounts) {
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox"}).save(false));
    const auto a = ask("publish");
    EXPECT_EQ(a.summary, "Queued this Mac's layout for the account: 1 shown, 1 in the second row, 0 always hidden.");
    EXPECT_TRUE(a.landed);
    const auto shared = LS::readShared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->plan.hide, std::vector<std::string>{"com.getdropbox.dropbox"});
    EXPECT_EQ(shared->editedOn, LS::deviceID());
    EXPECT_GE(backups, 1) << "uploaded at once";

    ASSERT_TRUE(orv::IconPlan{}.save(false));
    EXPECT_EQ(ask("publish").summary, "Nothing published: this Mac's layout is empty; arrange a few icons first.")
        << "an empty layout is never published, and the verb says so of a signed-in Mac";
}

// While the account turns every change away, a publish is no "Queued": it
// says the layout was not sent, as the Account pane does.
TEST_F(LayoutVerb, APublishTheAccountRefusesSaysItWasNotSent) {
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox"}).save(false));
    const auto was = Services::changeRefused;
    bool refused = true;
    Services::changeRefused = [&refused] { return refused; };
    const auto a = ask("publish");
    EXPECT_EQ(a.summary, "Not sent: the account refused this Mac's last change. The layout is kept here and sent "
                         "with the next change the account takes.");
    EXPECT_FALSE(a.landed);
    EXPECT_TRUE(LS::readShared()) << "kept here for the next change";
    refused = false;
    EXPECT_TRUE(ask("publish").landed) << "once the account takes changes again";
    Services::changeRefused = was;
}

TEST_F(LayoutVerb, NamedLayoutsThroughTheVerb) {
    ASSERT_TRUE(plan({"com.a"}, {"com.b"}).save(false));
    auto a = ask("profile", "new   Travel  ");
    EXPECT_EQ(a.summary, "Made \"Travel\" from this Mac's bar; this Mac follows it.") << "the stored name";
    EXPECT_TRUE(a.landed);
    EXPECT_EQ(ask("profile", "list").summary, "this Mac follows: Travel\nlayouts: Shared by all my Macs, Travel");
    EXPECT_FALSE(ask("profile", "new travel").landed);
    a = ask("profile", "rename travel to Trips");
    EXPECT_EQ(a.summary, "Renamed to \"Trips\".");
    EXPECT_TRUE(a.landed);
    EXPECT_EQ(ask("profile", "shared").summary, "This Mac now follows the shared layout.");
    EXPECT_EQ(ask("profile", "use trips").summary, "This Mac now follows \"Trips\".");
    a = ask("profile", "delete  trips");
    EXPECT_EQ(a.summary, "Deleted \"Trips\" on every Mac.");
    EXPECT_EQ(ask("profile", "").summary, "this Mac follows: Shared by all my Macs\nlayouts: Shared by all my Macs");
}

TEST_F(LayoutVerb, APullByRequestSaysWhatItFound) {
    applied = false;
    auto a = ask("pull");
    EXPECT_EQ(a.summary, "The account did not answer (or a local change is still uploading). Nothing changed.");
    EXPECT_FALSE(a.landed);
    applied = true;
    a = ask("pull");
    EXPECT_EQ(a.summary, "Already current. No layout has been published yet.");
    EXPECT_TRUE(a.landed);
    EXPECT_EQ(pulls, (std::vector<std::pair<std::string, bool>>{{"pull", false}, {"pull", false}}));

    // The layout this Mac followed was deleted on another Mac.
    LS::NamedLayout gone{"Travel", 5, std::nullopt, 9.0};
    ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{{{"11111111", gone}}}));
    defaults().set("layoutProfile", platform::Value(std::string("11111111")));
    a = ask("pull");
    EXPECT_EQ(a.summary, "This Mac's layout was deleted on another Mac; this Mac now follows the shared layout. "
                         "No layout has been published yet.");
    EXPECT_EQ(defaults().getString("layoutProfile"), std::nullopt);

    // The shared layout's status starts a sentence of its own: a capital.
    orv::IconPlan shown;
    shown.show = {"com.a"};
    ASSERT_TRUE(LS::write(layout(shown, 100, LS::deviceID())));
    LS::markApplied(100, orv::DisplayProfiles::liveConfigID());
    a = ask("pull");
    EXPECT_EQ(a.summary.rfind("Already current. Last arranged on this Mac, ", 0), 0u) << a.summary;
    ASSERT_TRUE(LS::writeNamed(LS::NamedLayouts{{{"11111111", gone}}}));
    defaults().set("layoutProfile", platform::Value(std::string("11111111")));
    a = ask("pull");
    EXPECT_EQ(a.summary.rfind("This Mac's layout was deleted on another Mac; this Mac now follows the shared layout. "
                              "Adopted the account's layout: 1 shown, 0 in the second row, 0 always hidden. "
                              "Last arranged on this Mac, ",
                              0),
              0u)
        << a.summary;
}

TEST_F(LayoutVerb, RevisionChecksBackOffWhilePullsFail) {
    const double want[] = {4, 10, 20, 40, 60, 60, 60};
    for (int f = 0; f < 7; ++f) EXPECT_EQ(orv::SyncCadence::checkInterval(f), want[f]) << f << " failures";
}

TEST_F(LayoutVerb, ChecksPullOnlyWhileThePersonIsAtTheMac) {
    LS::startPolling(180);
    LS::startPolling(180); // a second start changes nothing
    platform::Clock::advance(4);
    EXPECT_TRUE(pulls.empty()) << "no input for a minute: the idle Mac asks nothing";

    personTypes();
    platform::Clock::advance(4);
    personTypes();
    platform::Clock::advance(4);
    EXPECT_EQ(pulls, (std::vector<std::pair<std::string, bool>>{{"use", false}, {"check", true}}));

    ASSERT_EQ(platform::ws::WindowServer::shared().setKnob("screenLocked", "on"), "");
    pulls.clear();
    personTypes();
    platform::Clock::advance(4);
    EXPECT_TRUE(pulls.empty()) << "locked";
    ASSERT_EQ(platform::ws::WindowServer::shared().setKnob("screenLocked", "off"), "");
    personTypes();
    platform::Clock::advance(4);
    EXPECT_EQ(pulls, (std::vector<std::pair<std::string, bool>>{{"use", false}})) << "the checks kept re-arming";

    failures = 2;
    pulls.clear();
    personTypes();
    platform::Clock::advance(4); // this check re-arms 20 s later
    personTypes();
    platform::Clock::advance(19);
    EXPECT_EQ(pulls.size(), 1u);
    personTypes();
    platform::Clock::advance(1);
    EXPECT_EQ(pulls.size(), 2u);
}

} // namespace
