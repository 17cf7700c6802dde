// The Account pane with stubbed account, sync and layout hooks: signed out
// and signed in, a missing address, the profile row, the Sync section and
// the layout card present only with their hooks, the sign-in completion,
// sign-out, the refresh timer, the render-only signed-in look, and the
// sync status sentence for every state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/panes/AccountSyncStatus.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/TestEnv.hpp"

using orv::QVDialogContent;
using orv::QVDialogResult;
using orv::QVMenuStyle;
using orv::SettingsWindowController;
using orv::SyncHealth;
using Pane = SettingsWindowController::Pane;
using State = SyncHealth::State;
namespace ui = platform::ui;
namespace S = orv::SettingsServices;

namespace {

int accountFeatureCount(const std::string& id) {
    for (const auto& s : orv::Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

// A local wall-clock reading on a fixed day.
double localAt(int hour, int minute) { return *platform::intl::Calendar::current().date(2026, 12, 15, hour, minute); }

// Every hook the pane calls, put back after each test.
struct AccountHooks {
    decltype(S::accountSignedIn) signedIn = S::accountSignedIn;
    decltype(S::accountEmail) email = S::accountEmail;
    decltype(S::accountSignedInLine) line = S::accountSignedInLine;
    decltype(S::accountSignIn) signIn = S::accountSignIn;
    decltype(S::accountSignOut) signOut = S::accountSignOut;
    decltype(S::accountLinkTitle) linkTitle = S::accountLinkTitle;
    decltype(S::openAccountPage) openPage = S::openAccountPage;
    decltype(S::syncPullAccount) pull = S::syncPullAccount;
    decltype(S::syncRestoreOnSignIn) restore = S::syncRestoreOnSignIn;
    decltype(S::syncStatus) status = S::syncStatus;
    decltype(S::syncHealth) health = S::syncHealth;
    decltype(S::syncHealthFrom) healthFrom = S::syncHealthFrom;
    decltype(S::firstSyncPending) pending = S::firstSyncPending;
    decltype(S::layoutAfterPull) afterPull = S::layoutAfterPull;
    decltype(S::layoutForgetAccount) forget = S::layoutForgetAccount;
    decltype(S::layoutProfiles) profiles = S::layoutProfiles;
    decltype(S::layoutActiveProfile) active = S::layoutActiveProfile;
    decltype(S::layoutStatusLine) statusLine = S::layoutStatusLine;
    decltype(S::layoutProfileName) profileName = S::layoutProfileName;
    decltype(S::layoutUseProfile) use = S::layoutUseProfile;
    decltype(S::layoutNewProfile) create = S::layoutNewProfile;
    decltype(S::layoutRenameProfile) rename = S::layoutRenameProfile;
    decltype(S::layoutDeleteProfile) remove = S::layoutDeleteProfile;
    decltype(S::layoutPublishThisMac) publish = S::layoutPublishThisMac;
    decltype(S::layoutHasArrangement) arranged = S::layoutHasArrangement;
    decltype(orv::MenuKitBridge::runModal) runModal = orv::MenuKitBridge::runModal;

    void clear() {
        S::accountSignedIn = nullptr, S::accountEmail = nullptr, S::accountSignedInLine = nullptr;
        S::accountSignIn = nullptr, S::accountSignOut = nullptr, S::accountLinkTitle = nullptr;
        S::openAccountPage = nullptr, S::syncPullAccount = nullptr, S::syncRestoreOnSignIn = nullptr;
        S::syncStatus = nullptr, S::syncHealth = nullptr, S::syncHealthFrom = nullptr, S::firstSyncPending = nullptr;
        S::layoutAfterPull = nullptr, S::layoutForgetAccount = nullptr, S::layoutProfiles = nullptr;
        S::layoutActiveProfile = nullptr, S::layoutStatusLine = nullptr, S::layoutProfileName = nullptr;
        S::layoutUseProfile = nullptr, S::layoutNewProfile = nullptr, S::layoutRenameProfile = nullptr;
        S::layoutDeleteProfile = nullptr, S::layoutPublishThisMac = nullptr, S::layoutHasArrangement = nullptr;
    }
    void putBack() const {
        S::accountSignedIn = signedIn, S::accountEmail = email, S::accountSignedInLine = line;
        S::accountSignIn = signIn, S::accountSignOut = signOut, S::accountLinkTitle = linkTitle;
        S::openAccountPage = openPage, S::syncPullAccount = pull, S::syncRestoreOnSignIn = restore;
        S::syncStatus = status, S::syncHealth = health, S::syncHealthFrom = healthFrom, S::firstSyncPending = pending;
        S::layoutAfterPull = afterPull, S::layoutForgetAccount = forget, S::layoutProfiles = profiles;
        S::layoutActiveProfile = active, S::layoutStatusLine = statusLine, S::layoutProfileName = profileName;
        S::layoutUseProfile = use, S::layoutNewProfile = create, S::layoutRenameProfile = rename;
        S::layoutDeleteProfile = remove, S::layoutPublishThisMac = publish, S::layoutHasArrangement = arranged;
        orv::MenuKitBridge::runModal = runModal;
    }
};

// The answer-code rule of settings sync, enough for the pane's fixture.
SyncHealth healthFrom(bool signedIn, std::optional<int> code, std::optional<double> heard,
                      std::optional<double> sent, std::optional<double> received, bool pending) {
    if (!signedIn) return SyncHealth::signedOut();
    SyncHealth h;
    h.state = code == 200 ? State::signedIn : State::unknown;
    h.syncOn = true;
    h.lastCheck = heard, h.lastSent = sent, h.lastReceived = received, h.firstSyncPending = pending;
    return h;
}

class AccountPane : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        hooks_.clear();
    }
    void TearDown() override {
        controller().resetForTests();
        hooks_.putBack();
        SettingsKitTest::TearDown();
    }
    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container)) out.push_back(t->accessibilityValue());
        return out;
    }
    static bool shows(const std::string& text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    static ui::Button* button(const std::string& title) {
        for (auto* b : orvtest::allViewsOf<ui::Button>(*controller().container))
            if (b->title() == title) return b;
        return nullptr;
    }
    static orv::MenuKitBridge::MKPopUp* layoutPopUp() {
        for (auto* p : orvtest::allViewsOf<orv::MenuKitBridge::MKPopUp>(*controller().container))
            if (p->model->label == "Layout on this Mac") return p;
        return nullptr;
    }
    static std::vector<std::string> popUpTitles(orv::MenuKitBridge::MKPopUp& p) {
        std::vector<std::string> out;
        for (const auto& [title, id] : p.items) out.push_back(title);
        return out;
    }

    // A signed-in account, and sync and layout hooks that answer `health`
    // under `epoch` and follow `active`.
    void signIn(const std::string& address) {
        signedIn = true;
        S::accountSignedIn = [this] { return signedIn; };
        S::accountEmail = [address] { return address; };
        S::accountSignedInLine = [address] { return "Signed into your Zentrova account as " + address + "."; };
        S::accountSignOut = [this] { signedIn = false; };
    }
    void fillSync() {
        S::syncStatus = [this](bool, double) { return std::make_pair(epoch, health); };
        S::syncHealth = [this](bool) { return health; };
        S::syncHealthFrom = &healthFrom;
        S::syncPullAccount = [this](const std::string& reason, bool cheap, std::function<void(bool)> done) {
            pulls.push_back(reason + (cheap ? " cheap" : ""));
            pullDone = std::move(done);
        };
        S::layoutAfterPull = [this](const std::string& reason) { afterPulls.push_back(reason); };
    }
    void fillLayout(const std::string& following) {
        active = following;
        S::layoutProfiles = [] {
            return std::vector<std::pair<std::string, std::string>>{{"L1", "Studio"}, {"L2", "Travel"}};
        };
        S::layoutActiveProfile = [this] { return active; };
        S::layoutStatusLine = [] { return std::optional<std::string>(); };
        S::layoutProfileName = [](const std::string& id) { return id == "L1" ? "Studio" : id == "L2" ? "Travel" : ""; };
        S::layoutUseProfile = [this](const std::string& id) {
            picked.push_back("use " + id);
            active = id;
            return true;
        };
        S::layoutNewProfile = [this](const std::string& name, std::function<void(bool)> done) {
            picked.push_back("new " + name);
            pendingDone = std::move(done);
        };
        S::layoutRenameProfile = [this](const std::string& id, const std::string& name, std::function<void(bool)> done) {
            picked.push_back("rename " + id + " to " + name);
            pendingDone = std::move(done);
        };
        S::layoutDeleteProfile = [this](const std::string& id, std::function<void(bool)> done) {
            picked.push_back("delete " + id);
            pendingDone = std::move(done);
        };
        S::layoutPublishThisMac = [this] {
            ++published;
            return publishes;
        };
        // Every dialog is recorded with its field's text and answered from
        // `answers` (cancelled once they run out).
        orv::MenuKitBridge::runModal = [this](const QVDialogContent& c, const QVMenuStyle&,
                                              const std::shared_ptr<ui::Window>&) {
            dialogs.push_back(c.title + (c.field ? " [" + c.field->initial + "]" : "") + " / " + c.message);
            if (answers.empty()) return QVDialogResult::canceled();
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }

    bool signedIn = false;
    int epoch = 4;
    SyncHealth health = healthFrom(true, 200, localAt(21, 12), localAt(21, 11), localAt(21, 12), false);
    std::vector<std::string> pulls, afterPulls, picked;
    std::function<void(bool)> pullDone;
    std::string active;
    int published = 0;
    bool publishes = true;
    std::function<void(bool)> pendingDone;
    std::vector<std::string> dialogs;
    std::vector<QVDialogResult> answers;
    orvtest::VirtualTime time_;

private:
    AccountHooks hooks_;
};

const char* const kWhatSigningInDoes[] = {
    "Your preferences come with you: which readouts you show, how they are formatted and styled, and every rule you "
    "have written.",
    "Your menu bar layout follows you too: which icons sit on the Main Stage, in the second row or always hidden, and "
    "their order. Change it on one Mac and every Mac on the same layout matches within a few minutes.",
    "Icons that exist on only one Mac keep their place there, and the exact spacing stays with each Mac's own "
    "displays.",
};

TEST_F(AccountPane, SignedOutShowsSignInDisabledUntilTheAccountCanSignIn) {
    controller().show(Pane::account);
    EXPECT_TRUE(shows("Not signed in on this Mac."));
    EXPECT_TRUE(shows("SIGN IN"));
    EXPECT_TRUE(shows("Not signed in"));
    EXPECT_TRUE(shows("One click, and a browser window does the rest."));
    EXPECT_TRUE(shows("Everything in Orvelline already works. Signing in is optional."));
    for (const char* note : kWhatSigningInDoes) EXPECT_TRUE(shows(note)) << note;
    ASSERT_TRUE(button("Sign In\u2026"));
    EXPECT_FALSE(button("Sign In\u2026")->isEnabled());
    EXPECT_FALSE(shows("SYNC"));
    EXPECT_FALSE(layoutPopUp());
    EXPECT_FALSE(button("Sign Out"));

    S::accountSignIn = [](ui::Window*, std::function<void(std::optional<std::string>)>) {};
    controller().renderPane();
    EXPECT_TRUE(button("Sign In\u2026")->isEnabled());
}

TEST_F(AccountPane, SignedInWithAndWithoutAnAddressAndTheProfileRowOnlyWithItsLink) {
    signIn("ada@example.com");
    controller().show(Pane::account);
    EXPECT_TRUE(shows("Signed into your Zentrova account as ada@example.com."));
    EXPECT_TRUE(shows("SIGNED IN"));
    EXPECT_FALSE(shows("Signed in"));
    EXPECT_TRUE(shows("ada@example.com"));
    EXPECT_TRUE(shows("This Mac is signed in to your Zentrova account."));
    EXPECT_TRUE(button("Sign Out"));
    EXPECT_FALSE(shows("Your Zentrova profile"));
    EXPECT_TRUE(shows("Signing out leaves Orvelline working exactly as it is on this Mac."));
    // Sync and layout hooks empty: left out, never faked, nothing started.
    EXPECT_FALSE(shows("SYNC"));
    EXPECT_FALSE(layoutPopUp());
    EXPECT_FALSE(controller().syncStatusTimer);

    int opened = 0;
    S::accountLinkTitle = [] { return std::string("Open your Zentrova account"); };
    S::openAccountPage = [&opened] { ++opened; };
    signIn("");
    controller().renderPane();
    EXPECT_FALSE(shows("ada@example.com"));
    EXPECT_TRUE(shows("Your Zentrova profile"));
    ASSERT_TRUE(button("Open your Zentrova account"));
    button("Open your Zentrova account")->performClick();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shows("Signed in")) << "the row of an account with no address";
}

TEST_F(AccountPane, TheLayoutCardFollowsTheSharedOrANamedLayout) {
    signIn("ada@example.com");
    fillSync();
    struct Case {
        std::string following;
        std::vector<std::string> items;
        std::string selected, buttonTitle, rowTitle, status;
    };
    const Case cases[] = {
        {"", {"Shared by all my Macs", "Studio", "Travel", "New Layout from This Mac\u2026"}, "Shared by all my Macs",
         "Use on All Macs", "Use this Mac's layout everywhere", "Your other Macs will match this one."},
        {"L2",
         {"Shared by all my Macs", "Studio", "Travel", "New Layout from This Mac\u2026", "Rename\u2026",
          "Delete This Layout\u2026"},
         "Travel", "Update Layout", "Save this Mac's arrangement to this layout",
         "Macs on this layout will match this one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.following);
        fillLayout(c.following);
        controller().show(Pane::account);
        auto* p = layoutPopUp();
        ASSERT_TRUE(p);
        EXPECT_EQ(popUpTitles(*p), c.items);
        EXPECT_EQ(p->titleOfSelectedItem(), c.selected);
        EXPECT_TRUE(shows(c.rowTitle));
        EXPECT_TRUE(shows(c.status));
        ASSERT_TRUE(button(c.buttonTitle));
        button(c.buttonTitle)->performClick();
        p->selectItem(3);
        p->action(*p);
        platform::Clock::advance(0.01); // both run on the next turn
    }
    EXPECT_EQ(published, 2);
    // Both picks of "New Layout from This Mac…" asked for a name and were cancelled.
    EXPECT_TRUE(picked.empty());
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].substr(0, dialogs[0].find(" / ")), "Your other Macs will match this one");
    EXPECT_EQ(dialogs[1].rfind("New layout from this Mac [", 0), 0u);
    EXPECT_EQ(dialogs[2].substr(0, dialogs[2].find(" / ")), "Saved to \u201CTravel\u201D");
    EXPECT_EQ(dialogs[3].rfind("New layout from this Mac [", 0), 0u);
}

// While the account refuses this Mac's last change for good, the layout card
// and its button say the layout could not be sent, never that other Macs
// will match.
TEST_F(AccountPane, ARefusedChangeIsSaidOnTheLayoutCardAndByItsButton) {
    signIn("ada@example.com");
    fillSync();
    health.state = State::offline;
    health.changeRefused = true;
    health.error = "the account answered 413";
    const struct {
        std::string following, buttonTitle;
    } cases[] = {{"", "Use on All Macs"}, {"L2", "Update Layout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.following);
        fillLayout(c.following);
        controller().show(Pane::account);
        EXPECT_TRUE(shows("This layout could not be sent: the account refused this Mac's last change."));
        EXPECT_FALSE(shows("Your other Macs will match this one."));
        EXPECT_FALSE(shows("Macs on this layout will match this one."));
        ASSERT_TRUE(button(c.buttonTitle));
        button(c.buttonTitle)->performClick();
        platform::Clock::advance(0.01);
        ASSERT_FALSE(dialogs.empty());
        EXPECT_EQ(dialogs.back(), "The layout could not be sent / The account refused this Mac's last change. It is "
                                  "kept here and sent with the next change the account takes.");
    }
    EXPECT_EQ(published, 2);
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(AccountPane, NamedLayoutChoicesAskFirstAndSayWhatWasRefused) {
    namespace ss = platform::simstate;
    using R = QVDialogResult;
    signIn("ada@example.com");
    fillSync();
    fillLayout("");
    controller().show(Pane::account);
    const auto titleOf = [](const std::string& d) { return d.substr(0, d.find(" / ")); };

    // A Mac without a host name offers "This Mac"; a refused create says so
    // once the layout sync answers, and the pane renders again.
    ASSERT_TRUE(ss::setComputerName(std::nullopt));
    answers = {R::confirmed(std::string("Travel"))};
    uint64_t renders = controller().renderCount;
    controller().layoutProfileChosen("+new");
    ASSERT_TRUE(ss::resetMachineFacts());
    EXPECT_EQ(picked, (std::vector<std::string>{"new Travel"}));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(titleOf(dialogs[0]), "New layout from this Mac [This Mac]");
    EXPECT_EQ(controller().renderCount, renders + 1) << "rendered right after the choice";
    ASSERT_TRUE(pendingDone);
    pendingDone(false);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1], "That layout was not saved / Use a name no other layout has, sign in to your Zentrova "
                          "account, and arrange a few icons first.");
    EXPECT_EQ(controller().renderCount, renders + 2);

    // The layout already followed: nothing is called, the pane still renders.
    picked.clear(), dialogs.clear();
    renders = controller().renderCount;
    controller().layoutProfileChosen("");
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(controller().renderCount, renders + 1);
    controller().layoutProfileChosen("L2");
    EXPECT_EQ(picked, (std::vector<std::string>{"use L2"}));
    EXPECT_TRUE(dialogs.empty());

    // Following "Travel": rename asks with its name; a taken name is refused.
    picked.clear();
    answers = {R::confirmed(std::string("Trips"))};
    controller().layoutProfileChosen("+rename");
    EXPECT_EQ(picked, (std::vector<std::string>{"rename L2 to Trips"}));
    EXPECT_EQ(titleOf(dialogs.at(0)), "Rename layout [Travel]");
    pendingDone(false);
    EXPECT_EQ(dialogs.at(1), "Not renamed / Another layout already has that name.");
    answers = {R::confirmed(std::string("Trips"))};
    controller().layoutProfileChosen("+rename");
    pendingDone(true);
    EXPECT_EQ(dialogs.size(), 3u) << "a rename that worked adds no notice";

    // Delete: a cancel calls nothing; a confirmation deletes the followed one.
    picked.clear(), dialogs.clear();
    controller().layoutProfileChosen("+delete");
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(titleOf(dialogs.at(0)), "Delete \u201CTravel\u201D?");
    answers = {R::confirmed()};
    controller().layoutProfileChosen("+delete");
    EXPECT_EQ(picked, (std::vector<std::string>{"delete L2"}));

    // Nothing to publish: the notice names only what is missing.
    publishes = false;
    const struct {
        bool signedIn, arranged;
        const char* said;
    } missing[] = {
        {false, false, "Nothing to share yet / Sign in to your Zentrova account and arrange a few icons first."},
        {true, false, "Nothing to share yet / Arrange a few icons first."},
        {false, true, "Nothing to share yet / Sign in to your Zentrova account first."},
        {true, true, "Nothing to share yet / Orvelline could not share this Mac's layout just now. Try again in a "
                     "moment."},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.said);
        dialogs.clear();
        signedIn = m.signedIn;
        S::layoutHasArrangement = [&m] { return m.arranged; };
        controller().publishLayoutEverywhere();
        EXPECT_EQ(dialogs, (std::vector<std::string>{m.said}));
    }
}

TEST_F(AccountPane, SignInCompletionShowsAMessageOrSignsInAndRestores) {
    std::function<void(std::optional<std::string>)> finish;
    S::accountSignIn = [&finish](ui::Window*, std::function<void(std::optional<std::string>)> done) {
        finish = std::move(done);
    };
    std::function<void(std::optional<int>)> restored;
    int restores = 0;
    S::syncRestoreOnSignIn = [&](std::function<void(std::optional<int>)> done) {
        ++restores;
        restored = std::move(done);
    };
    S::accountSignedIn = [this] { return signedIn; };
    S::accountSignedInLine = [] { return std::string("Signed into your Zentrova account as ada@example.com."); };
    controller().show(Pane::general);

    controller().zentrovaSignIn();
    EXPECT_EQ(controller().accountLine, "Opening the sign-in window\u2026");
    finish("Sign-in is only available in the running app.");
    EXPECT_EQ(controller().accountLine, "Sign-in is only available in the running app.");
    EXPECT_EQ(restores, 0);

    // Cancelled: no sentence, not signed in.
    controller().zentrovaSignIn();
    finish(std::nullopt);
    EXPECT_EQ(controller().accountLine, "");
    EXPECT_EQ(restores, 0);

    const int counted = accountFeatureCount("account.signedIn");
    controller().zentrovaSignIn();
    signedIn = true;
    finish(std::nullopt);
    EXPECT_EQ(accountFeatureCount("account.signedIn"), counted + 1);
    EXPECT_EQ(controller().current, Pane::account);
    EXPECT_EQ(controller().accountLine, "Signed into your Zentrova account as ada@example.com.");
    EXPECT_TRUE(shows("Signed into your Zentrova account as ada@example.com.")) << "the line survives the rebuild";
    ASSERT_EQ(restores, 1);
    restored(std::nullopt);
    EXPECT_EQ(controller().accountLine, "Signed into your Zentrova account as ada@example.com.");

    controller().zentrovaSignIn();
    finish(std::nullopt);
    restored(12);
    EXPECT_EQ(controller().accountLine, "Signed in. Restored 12 settings from your account (relaunch Orvelline to see "
                                        "all of them applied).");
    EXPECT_TRUE(shows(*controller().accountLine));
}

TEST_F(AccountPane, OnlyTheLatestPressOfSignInSpeaks) {
    std::vector<std::function<void(std::optional<std::string>)>> finishes;
    S::accountSignIn = [&finishes](ui::Window*, std::function<void(std::optional<std::string>)> done) {
        finishes.push_back(std::move(done));
    };
    S::accountSignedIn = [this] { return signedIn; };
    controller().show(Pane::account);
    controller().zentrovaSignIn();
    controller().zentrovaSignIn(); // the passkey sheet now, the browser tab retired
    ASSERT_EQ(finishes.size(), 2u);
    finishes[0](std::nullopt);
    EXPECT_EQ(controller().accountLine, "Opening the sign-in window\u2026");
    finishes[0]("Could not open your browser");
    EXPECT_EQ(controller().accountLine, "Opening the sign-in window\u2026");
    finishes[1]("The user said no");
    EXPECT_EQ(controller().accountLine, "The user said no");
}

// A session the account revoked while the token was young: the pane no
// longer says the Mac is signed in, and offers a new sign-in (or signing
// out), whether the refusal came before the pane opened or while it showed.
TEST_F(AccountPane, ASignInTheAccountRefusesOffersSignInAgain) {
    signIn("ada@example.com");
    fillSync();
    for (const bool whileOpen : {false, true}) {
        health = healthFrom(true, 200, localAt(21, 12), localAt(21, 11), localAt(21, 12), false);
        controller().show(Pane::account);
        ASSERT_TRUE(button("Sign Out"));
        EXPECT_FALSE(button("Sign In\u2026"));
        controller().setAccountLine("Signed into your Zentrova account with ada@example.com.");
        if (!whileOpen) controller().window->close();
        health.state = State::expired;
        health.error = "the account refused this Mac's sign-in";
        if (whileOpen) platform::Clock::advance(2.1);
        else controller().show(Pane::account);
        EXPECT_TRUE(button("Sign In\u2026")) << whileOpen;
        EXPECT_TRUE(button("Sign Out")) << whileOpen;
        EXPECT_FALSE(shows("Signed into your Zentrova account as ada@example.com.")) << whileOpen;
        EXPECT_FALSE(shows("Signed into your Zentrova account with ada@example.com."))
            << whileOpen << ": the line said before the refusal no longer holds";
        EXPECT_TRUE(shows("Your Zentrova account no longer accepts this Mac's sign-in.")) << whileOpen;
        EXPECT_TRUE(shows("Sign-in expired: sign in again. Last sent 9:11pm \u00B7 last received 9:12pm \u00B7 the "
                          "account refused this Mac's sign-in."))
            << whileOpen << ::testing::PrintToString(texts());
        ASSERT_TRUE(controller().syncStatusTimer) << "the line still follows the account";
    }
}

TEST_F(AccountPane, AServiceCodeReadsAsWhatToDo) {
    const struct {
        std::string message, line;
    } cases[] = {
        {"invalid_grant", "The sign-in code was refused. Choose Sign In\u2026 again."},
        {"expired_token", "The sign-in took too long and expired. Choose Sign In\u2026 again."},
        {"access_denied", "Sign-in was declined. Choose Sign In\u2026 to try again."},
        {"unavailable", "The account service is not available right now. Try again in a few minutes."},
        {"odd_code.2", "The account service refused the sign-in. Choose Sign In\u2026 again. (odd_code.2)"},
        // Sentences stay as they are.
        {"Could not open your browser", "Could not open your browser"},
        {"The user said no", "The user said no"},
        {"Sign-in is only available in the running app.", "Sign-in is only available in the running app."},
        {"Invalid_grant", "Invalid_grant"},
        {std::string(65, 'a'), std::string(65, 'a')},
        // A description with controls in it is quoted short and written out:
        // an override would mirror the rest of the line.
        {"Device \u202Edeveroked", "The account service refused the sign-in: \"Device \\u{202E}deveroked\""},
        {"two\nlines", "The account service refused the sign-in: \"two\\x0Alines\""},
        {"\u2066" + std::string(100, 'x'),
         "The account service refused the sign-in: \"\\u{2066}" + std::string(59, 'x') + "\u2026\""},
        {std::string(200, 'b'), "The account service refused the sign-in: \"" + std::string(60, 'b') + "\u2026\""},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsWindowController::accountMessageSentence(c.message), c.line);

    std::function<void(std::optional<std::string>)> finish;
    S::accountSignIn = [&finish](ui::Window*, std::function<void(std::optional<std::string>)> done) {
        finish = std::move(done);
    };
    controller().show(Pane::account);
    controller().zentrovaSignIn();
    finish("invalid_grant");
    EXPECT_TRUE(shows("The sign-in code was refused. Choose Sign In\u2026 again."));
    EXPECT_FALSE(shows("invalid_grant"));
}

TEST_F(AccountPane, TheOpenPanesFollowTheAccountChangedElsewhere) {
    signIn("ada@example.com");
    const auto changed = [] {
        platform::NotificationCenter::defaultCenter().post(platform::Notification{"ZentrovaAccountDidChange"});
        platform::Clock::advance(0.01);
    };
    controller().show(Pane::account);
    controller().setAccountLine("Signed into your Zentrova account as ada@example.com.");
    ASSERT_TRUE(button("Sign Out"));
    // A renewal refused in the background signs this Mac out.
    signedIn = false;
    changed();
    EXPECT_TRUE(shows("Not signed in on this Mac."));
    EXPECT_TRUE(button("Sign In\u2026"));
    EXPECT_FALSE(button("Sign Out"));
    EXPECT_EQ(controller().accountLine.value_or(""), "") << "the line spoke of the signed-in Mac";
    // A keyring hand-off signs it in again while the pane shows it signed out.
    controller().setAccountLine("Opening the sign-in window\u2026");
    signedIn = true;
    changed();
    EXPECT_TRUE(button("Sign Out"));
    EXPECT_TRUE(shows("Signed into your Zentrova account as ada@example.com."));
    EXPECT_EQ(controller().accountLine.value_or(""), "");

    // The General pane's account row too.
    controller().show(Pane::general);
    EXPECT_TRUE(shows("ada@example.com"));
    signedIn = false;
    changed();
    EXPECT_FALSE(shows("ada@example.com"));
    EXPECT_TRUE(shows("Not signed in"));

    // The pane's own sign-out keeps its sentence.
    signedIn = true;
    controller().show(Pane::account);
    controller().zentrovaSignOut();
    changed();
    EXPECT_EQ(controller().accountLine, "Signed out on this Mac.");
    EXPECT_TRUE(shows("Signed out on this Mac."));
}

TEST_F(AccountPane, TheSyncLineRefreshesUntilSignOutOrANewAccountEpoch) {
    signIn("ada@example.com");
    fillSync();
    int forgotten = 0;
    S::layoutForgetAccount = [&forgotten] { ++forgotten; };
    controller().show(Pane::account);
    const std::string syncing = "Syncing, checked 9:12pm. Last sent 9:11pm \u00B7 last received 9:12pm.";
    EXPECT_TRUE(shows("SYNC"));
    EXPECT_TRUE(shows(syncing));
    EXPECT_EQ(pulls, std::vector<std::string>{"settings cheap"});
    ASSERT_TRUE(controller().syncStatusTimer);

    // The pull changed something under the same epoch: layout sync hears of it.
    health.state = State::offline;
    health.error = "the account did not answer";
    pullDone(true);
    EXPECT_EQ(afterPulls, std::vector<std::string>{"pulled from the account"});
    const std::string offline = "Offline: changes wait on this Mac and send when it reconnects. Last sent 9:11pm "
                                "\u00B7 last received 9:12pm \u00B7 the account did not answer.";
    EXPECT_EQ(controller().syncStatusField.lock()->text(), offline);

    // A rebuild keeps one timer; the account changed epoch: the next tick stops it.
    controller().renderPane();
    ASSERT_TRUE(controller().syncStatusTimer);
    epoch = 5;
    health = healthFrom(true, 200, localAt(14, 0), std::nullopt, std::nullopt, false);
    platform::Clock::advance(2.1);
    EXPECT_FALSE(controller().syncStatusTimer);
    EXPECT_EQ(controller().syncStatusField.lock()->text(), offline) << "a status of another account is not shown";

    // Signed out elsewhere: the timer of a fresh build stops at its next tick.
    controller().renderPane();
    ASSERT_TRUE(controller().syncStatusTimer);
    signedIn = false;
    platform::Clock::advance(2.1);
    EXPECT_FALSE(controller().syncStatusTimer);

    // The pane's own sign-out.
    signedIn = true;
    controller().renderPane();
    const int counted = accountFeatureCount("account.signedOut");
    button("Sign Out")->performClick();
    EXPECT_FALSE(signedIn);
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(accountFeatureCount("account.signedOut"), counted + 1);
    EXPECT_EQ(controller().accountLine, "Signed out on this Mac.");
    EXPECT_TRUE(shows("Signed out on this Mac."));
    EXPECT_TRUE(shows("Not signed in on this Mac."));
    EXPECT_FALSE(controller().syncStatusTimer);
    platform::Clock::advance(2.1);
    EXPECT_FALSE(controller().syncStatusTimer);
}

TEST_F(AccountPane, RendersDrawTheSignedInLookOnlyWithTheVariableExactlyOneWhileFrozen) {
    fillSync();
    fillLayout("L1"); // live state a render never shows
    struct Case {
        const char* value;
        bool frozen;
        bool signedInLook;
    };
    const Case cases[] = {{"1", true, true}, {"yes", true, false}, {"1", false, false}, {"", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + (c.frozen ? "\" frozen" : "\" live"));
        orvtest::ScopedEnv env("ORVELLINE_RENDER_SIGNED_IN", c.value);
        if (c.frozen) orv::PaneEnvironment::beginFreeze();
        controller().show(Pane::account);
        EXPECT_EQ(bool(button("Sign Out")), c.signedInLook);
        EXPECT_EQ(shows(SettingsWindowController::fixtureAddress), c.signedInLook);
        if (c.signedInLook) {
            EXPECT_TRUE(shows("Signed into your Zentrova account as " + SettingsWindowController::fixtureAddress + "."));
            const SyncHealth fixture = healthFrom(true, 200, SettingsWindowController::fixtureHeardAt,
                                                  SettingsWindowController::fixtureHeardAt - 60,
                                                  SettingsWindowController::fixtureHeardAt, false);
            EXPECT_TRUE(shows(SettingsWindowController::syncStatusText(fixture)));
            auto* p = layoutPopUp();
            ASSERT_TRUE(p);
            EXPECT_EQ(popUpTitles(*p), (std::vector<std::string>{"Shared by all my Macs", "New Layout from This Mac\u2026"}));
            EXPECT_TRUE(shows("Last arranged on this Mac."));
            EXPECT_TRUE(button("Use on All Macs"));
            EXPECT_TRUE(pulls.empty()) << "a render starts no refresh";
            EXPECT_FALSE(controller().syncStatusTimer);
        } else {
            EXPECT_TRUE(shows("Not signed in on this Mac."));
        }
        if (c.frozen) orv::PaneEnvironment::endFreeze();
        controller().resetForTests();
    }
}

TEST_F(AccountPane, TheSyncStatusSentenceForEveryState) {
    SyncHealth h;
    const auto with = [](State state, bool syncOn, bool pending, std::optional<double> check) {
        SyncHealth out;
        out.state = state, out.syncOn = syncOn, out.firstSyncPending = pending, out.lastCheck = check;
        return out;
    };
    const struct {
        SyncHealth health;
        std::string text;
    } cases[] = {
        {SyncHealth::signedOut(), "Signed out."},
        {with(State::signedIn, false, true, localAt(9, 5)), "Signed in, sync is off."},
        {with(State::signedIn, true, true, localAt(9, 5)), "First sync pending."},
        {with(State::signedIn, true, false, std::nullopt), "Syncing."},
        {with(State::signedIn, true, false, localAt(21, 12)), "Syncing, checked 9:12pm."},
        {with(State::signedIn, true, false, localAt(0, 0)), "Syncing, checked 12am."},
        {with(State::expired, true, false, std::nullopt), "Sign-in expired: sign in again."},
        {with(State::offline, true, false, localAt(9, 5)), "Offline: changes wait on this Mac and send when it reconnects."},
        {with(State::unknown, true, true, std::nullopt), "First sync pending."},
        {with(State::unknown, true, false, std::nullopt), "Signed in, checking the account."},
        {with(State::unknown, false, true, std::nullopt), "Signed in, sync is off."},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsWindowController::syncStatusText(c.health), c.text);

    // A change the account refused for good stays said, with the account's answer.
    h = with(State::offline, true, false, localAt(9, 5));
    h.changeRefused = true, h.error = "the account answered 413";
    EXPECT_EQ(SettingsWindowController::syncStatusText(h),
              "The account refused this Mac's last change. The account answered 413.");

    // The detail: sent, received and an error outside the signed-in state.
    h = with(State::offline, true, false, std::nullopt);
    h.lastSent = localAt(15, 7), h.lastReceived = localAt(14, 0), h.error = "the account answered 503";
    EXPECT_EQ(SettingsWindowController::syncStatusText(h),
              "Offline: changes wait on this Mac and send when it reconnects. Last sent 3:07pm \u00B7 last received "
              "2pm \u00B7 the account answered 503.");
    h = with(State::signedIn, true, false, localAt(12, 30));
    h.error = "ignored while signed in";
    EXPECT_EQ(SettingsWindowController::syncStatusText(h), "Syncing, checked 12:30pm.");
    h.lastReceived = localAt(12, 30);
    EXPECT_EQ(SettingsWindowController::syncStatusText(h), "Syncing, checked 12:30pm. Last received 12:30pm.");
}

} // namespace
