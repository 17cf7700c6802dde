// Open at login on the simulated Mac's login-item service: the six states
// and their sentences, the switch's refusals, the deadlines on virtual time,
// the startup command, the doctor and the self test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Account.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/signing/Signature.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using LoginItem::State;

namespace {

namespace login = platform::login;
const std::string kInstalled = "/Applications/Orvelline.app";
const std::string kStage = "com.zentrova.orvelline.stage";

class LoginSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        platform::privacy::setIdentityForTests(LoginItem::canonicalBundleID);
        runAs(kInstalled, LoginItem::canonicalBundleID);
        ASSERT_TRUE(platform::fs::makeDirs(platform::fs::systemPath(kInstalled)));
    }
    void TearDown() override {
        LoginItem::setRunningCopyForTests(std::nullopt);
        platform::privacy::setIdentityForTests(std::nullopt);
        platform::privacy::forgetCache();
        LoginItemGate::forgetNotedForTests();
    }
    static void runAs(const std::string& path, std::optional<std::string> id) {
        LoginItem::setRunningCopyForTests(LoginItem::RunningCopy{path, std::move(id)});
    }
    static void grantFullDiskAccess() {
        ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::FullDiskAccess, LoginItem::canonicalBundleID));
        platform::privacy::forgetCache();
    }
    static std::string home() { return platform::host::accountHome(); }
};

TEST_F(LoginSwitch, StatesAndSentencesFollowTheServiceAndTheRecords) {
    EXPECT_EQ(LoginItem::state(),
              (LoginItem::Answer{State::off, "Orvelline does not open when you log in; your menu bar is unmanaged "
                                             "until you start it"}));
    EXPECT_EQ(LoginItem::set(true), (LoginItem::Answer{State::on, "Orvelline will open when you log in."}));
    EXPECT_EQ(LoginItem::state().first, State::on);
    EXPECT_TRUE(LoginItem::isEnabled());

    // Records: readable only with Full Disk Access; a missing copy, then a build copy, then the former name.
    const std::string gone = home() + "/Developer/gone/Orvelline.app";
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, gone, true));
    EXPECT_EQ(LoginItem::state().first, State::on) << "without Full Disk Access the records show nothing";
    grantFullDiskAccess();
    EXPECT_EQ(LoginItem::state(),
              (LoginItem::Answer{State::dangling, "macOS is trying to launch " + gone +
                                                      ", which is not there any more. Turn this off and on again to "
                                                      "point it at the installed app"}));
    EXPECT_FALSE(LoginItem::isEnabled());
    ASSERT_TRUE(login::removeRecord(LoginItem::canonicalBundleID, gone));
    const std::string build = home() + "/Developer/build.noindex/Orvelline.app";
    ASSERT_TRUE(platform::fs::makeDirs(build));
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, build, true));
    EXPECT_EQ(LoginItem::state().first, State::dangling);
    EXPECT_TRUE(LoginItem::state().second.starts_with("macOS will launch " + build + " at login: a build copy"));
    ASSERT_TRUE(login::removeRecord(LoginItem::canonicalBundleID, build));
    ASSERT_TRUE(login::addRecord("app.zentrova.trovanel2", kInstalled, true));
    EXPECT_EQ(LoginItem::state().first, State::dangling);
    EXPECT_TRUE(LoginItem::state().second.starts_with("System Settings lists Orvelline twice under Open at Login"));
    ASSERT_TRUE(login::removeRecord("app.zentrova.trovanel2", std::nullopt));

    // The person's switch and the approval.
    ASSERT_TRUE(login::setAllowed(LoginItem::canonicalBundleID, false));
    EXPECT_EQ(LoginItem::state(),
              (LoginItem::Answer{State::needsApproval, "waiting for you in System Settings > General > Login Items"}));
    EXPECT_EQ(LoginItem::set(false), (LoginItem::Answer{State::off, "Orvelline will no longer open at login."}));
    ASSERT_TRUE(login::setApprovalRequired(true));
    EXPECT_EQ(LoginItem::set(true),
              (LoginItem::Answer{State::needsApproval,
                                 "Almost: switch Orvelline on in System Settings > General > Login Items."}));

    // The service's own troubles.
    ASSERT_TRUE(login::setServiceScript({login::Mode::notfound, ""}));
    EXPECT_EQ(LoginItem::state(), (LoginItem::Answer{State::trouble, "macOS cannot find this app's login item"}));
    // A service that hands back no object has a sentence of its own, never
    // the refusal of a copy that is not installed.
    ASSERT_TRUE(login::setServiceScript({login::Mode::none, ""}));
    const std::string none = "macOS's login-item service handed back nothing for Orvelline, so its state cannot be "
                             "read or changed. A restart of the Mac usually brings it back";
    EXPECT_EQ(LoginItem::state(), (LoginItem::Answer{State::trouble, none}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoginItem::set(true), (LoginItem::Answer{State::trouble, none}));
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(login::setServiceScript({login::Mode::refuse, "Operation not permitted"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoginItem::set(false),
              (LoginItem::Answer{State::trouble, "macOS refused the change: Operation not permitted"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Orvelline: login item change refused: Operation not permitted"),
              std::string::npos);
}

TEST_F(LoginSwitch, OnlyTheInstalledIdentityTurnsItOn) {
    struct Case {
        std::string path;
        std::optional<std::string> id;
        std::string sentence;
    };
    const std::string build = "/Users/x/Developer/build.noindex/Orvelline.app";
    const std::vector<Case> refused = {
        {"/Users/x/bin/orvelline", LoginItem::canonicalBundleID, "Only the installed app can start at login."},
        {build, LoginItem::canonicalBundleID,
         "This copy is running from " + build +
             ", so it asks macOS nothing about login items. Open the installed Orvelline and change it there."},
        {"/Applications/Orvelline Beta.app", LoginItem::canonicalBundleID,
         "This copy is running from /Applications/Orvelline Beta.app, not /Applications/Orvelline.app. Registering "
         "it would point macOS at a build directory that gets deleted. Open the installed Orvelline and turn it on "
         "there."},
        {kInstalled, kStage,
         "This copy carries the bundle id com.zentrova.orvelline.stage, not com.zentrova.orvelline. macOS keys every "
         "permission grant and login record on that id, so registering it would launch a copy with no "
         "Accessibility at every login. Open the installed Orvelline and turn it on there."},
        {kInstalled, std::nullopt, ""},
    };
    for (const auto& c : refused) {
        runAs(c.path, c.id);
        const auto answer = LoginItem::set(true);
        EXPECT_EQ(answer.first, State::unavailable) << c.path;
        if (!c.sentence.empty()) EXPECT_EQ(answer.second, c.sentence);
        else EXPECT_NE(answer.second.find("carries the bundle id unknown"), std::string::npos) << answer.second;
    }
    EXPECT_TRUE(login::rows().empty()) << "no refusal reached the service";
    runAs("/Users/x/bin/orvelline", std::nullopt);
    EXPECT_EQ(LoginItem::state(),
              (LoginItem::Answer{State::unavailable,
                                 "run the installed app in ~/Applications; a loose binary has no bundle to register"}));
    runAs(build, LoginItem::canonicalBundleID);
    EXPECT_EQ(LoginItem::state(),
              (LoginItem::Answer{State::unavailable, "only the installed Orvelline asks macOS about its login item; "
                                                     "this copy runs from " + build}));

    // Turning off needs only the gate: an installed copy under another identifier may.
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, kInstalled, true));
    runAs(kInstalled, kStage);
    EXPECT_EQ(LoginItem::set(false).first, State::off);
    EXPECT_TRUE(login::rows().empty());
}

TEST_F(LoginSwitch, AHungServiceAnswersTroubleAtTheDeadlineAndALateAnswerChangesNothing) {
    orvtest::VirtualTime time;
    ASSERT_TRUE(login::setServiceScript({login::Mode::hang, ""}));
    const double start = platform::Clock::uptime();
    EXPECT_EQ(LoginItem::daemonStatus(3), std::nullopt);
    EXPECT_GE(platform::Clock::uptime() - start, login::kHangSeconds) << "the answer came after the deadline";
    const auto error = LoginItem::daemonSet(true, 5);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "Orvelline.LoginItem");
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(error->description, "macOS's login-item service is not answering");
    EXPECT_EQ(LoginItem::set(true),
              (LoginItem::Answer{State::trouble, "macOS refused the change: macOS's login-item service is not answering"}));
    EXPECT_EQ(LoginItem::state().first, State::trouble);

    ASSERT_TRUE(login::setServiceScript({}));
    EXPECT_EQ(LoginItem::daemonStatus(3), 1) << "the late registration landed; a second read answers normally";
    EXPECT_EQ(LoginItem::daemonSet(false, 5), std::nullopt);
    EXPECT_EQ(LoginItem::daemonStatus(3), 0);
}

TEST_F(LoginSwitch, StartupWordsReportAndRepair) {
    orvtest::VirtualTime time;
    auto run = [](std::vector<std::string> args, std::string* out) {
        testing::internal::CaptureStdout();
        const int code = LoginItem::runCLI(args);
        *out = testing::internal::GetCapturedStdout();
        return code;
    };
    std::string out;
    EXPECT_EQ(run({"orvelline", "--startup"}, &out), 0);
    EXPECT_EQ(out, "Open Orvelline at login: OFF. Orvelline does not open when you log in; your menu bar is unmanaged "
                   "until you start it\nbundle: /Applications/Orvelline.app\n");
    EXPECT_EQ(run({"orvelline", "--startup", "--on"}, &out), 0);
    EXPECT_TRUE(out.starts_with("Open Orvelline at login: OFF.")) << "a flag after it is no word";
    EXPECT_EQ(run({"orvelline", "--startup", "on"}, &out), 0);
    EXPECT_TRUE(out.starts_with("Orvelline will open when you log in.\nOpen Orvelline at login: ON. ")) << out;

    // A record at a missing copy: status exits 1; repair tries three times, 1.5 s apart, then says why.
    grantFullDiskAccess();
    const std::string gone = home() + "/Developer/gone/Orvelline.app";
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, gone, true));
    EXPECT_EQ(run({"orvelline", "--startup", "status"}, &out), 1);
    EXPECT_NE(out.find("Open Orvelline at login: DANGLING. macOS is trying to launch " + gone), std::string::npos);
    EXPECT_NE(out.find("\ndangling registration: " + gone + "\n"), std::string::npos);
    const double start = platform::Clock::uptime();
    EXPECT_EQ(run({"orvelline", "--startup", "repair"}, &out), 1);
    EXPECT_DOUBLE_EQ(platform::Clock::uptime() - start, 3.0) << "two pauses of 1.5 s";
    EXPECT_TRUE(out.starts_with("Re-registered the installed app, but macOS still lists a copy at " + gone +
                                ", which no longer exists."))
        << out;
    ASSERT_TRUE(login::setAllowed(LoginItem::canonicalBundleID, false));
    ASSERT_TRUE(login::setAllowed(LoginItem::canonicalBundleID, true));
    EXPECT_EQ(run({"orvelline", "--startup", "repair"}, &out), 0);
    EXPECT_TRUE(out.starts_with("Orvelline will open when you log in.\n")) << out;
    EXPECT_EQ(run({"orvelline", "--startup", "off"}, &out), 0);
    EXPECT_TRUE(out.starts_with("Orvelline will no longer open at login.\nOpen Orvelline at login: OFF.")) << out;
}

// A copy of the app at a Mac path: an Info.plist with the identifier and an
// executable script that notes its arguments and removes its own record.
std::string makeCopy(const std::string& macPath, const std::string& id, const std::string& noteFile,
                     const std::string& executable = "Orvelline") {
    const std::string bundle = platform::fs::systemPath(macPath);
    EXPECT_TRUE(platform::fs::makeDirs(bundle + "/Contents/MacOS"));
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>" << id << "</string>"
        << "<key>CFBundleExecutable</key><string>" << executable << "</string></dict></plist>\n";
    const std::string script = bundle + "/Contents/MacOS/Orvelline";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << noteFile << "'\n'" << ORV_BINARY_DIR
                          << "/bin/simmac' loginitems remove " << id << " '" << macPath << "'\n";
    ::chmod(script.c_str(), 0755);
    return bundle;
}

TEST_F(LoginSwitch, TheDoctorRunsOnlyForeignCopiesSignedByTheMakersTeam) {
    orvtest::VirtualTime time;
    grantFullDiskAccess();
    const std::string notes = platform::fs::home() + "/ran.txt";
    const std::string signedCopy = home() + "/Developer/stage/Orvelline.app";
    const std::string tampered = home() + "/Developer/tampered/Orvelline.app";
    const std::string otherTeam = home() + "/Developer/other/Orvelline.app";
    const std::string escaping = home() + "/Developer/escape/Orvelline.app";
    platform::signing::SignOptions ours;
    ours.identifier = kStage;
    ASSERT_TRUE(platform::signing::sign(makeCopy(signedCopy, kStage, notes), ours));
    const std::string t = makeCopy(tampered, kStage, notes + ".tampered");
    ASSERT_TRUE(platform::signing::sign(t, ours));
    std::ofstream(t + "/Contents/MacOS/Orvelline", std::ios::app) << "#\n";
    platform::signing::SignOptions theirs = ours;
    theirs.team = "Z9Z9Z9Z9Z9";
    ASSERT_TRUE(platform::signing::sign(makeCopy(otherTeam, kStage, notes + ".other"), theirs));
    ASSERT_TRUE(platform::signing::sign(makeCopy(escaping, kStage, notes + ".escape", "../../x"), ours));
    // Never collected: the installed path, a missing copy, a copy carrying the canonical identifier.
    const std::string twin = home() + "/Developer/twin/Orvelline.app";
    makeCopy(twin, LoginItem::canonicalBundleID, notes + ".twin");
    for (const auto& path : {kInstalled, signedCopy, tampered, otherTeam, escaping, twin,
                             home() + "/Developer/gone/Orvelline.app"})
        ASSERT_TRUE(login::addRecord(kStage, path, true));

    EXPECT_TRUE(LoginItem::signedByOurTeam(signedCopy));
    EXPECT_FALSE(LoginItem::signedByOurTeam(tampered));
    EXPECT_FALSE(LoginItem::signedByOurTeam(otherTeam));
    testing::internal::CaptureStderr();
    LoginItem::retireForeignRecords();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::fs::readFile(notes), "--startup off\n");
    for (const char* suffix : {".tampered", ".other", ".escape", ".twin"})
        EXPECT_FALSE(platform::fs::exists(notes + suffix)) << suffix;
    EXPECT_NE(err.find("Orvelline doctor: retired the foreign login record at " + signedCopy +
                       " by running its own --startup off (exit 0)."),
              std::string::npos)
        << err;
    for (const auto& path : {tampered, otherTeam})
        EXPECT_NE(err.find("Orvelline doctor: a login record names " + path +
                           " but its signature is not ours \u2014 leaving it alone and reporting instead."),
                  std::string::npos)
            << err;
    EXPECT_NE(err.find("Orvelline doctor: could not run " + escaping + " to retire its login record: its executable "
                       "name \"../../x\" is not a plain file name"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find(twin), std::string::npos) << "a copy with the canonical identifier is never collected";
    EXPECT_NE(err.find("Orvelline: login item read at launch from the installed copy: mainApp="), std::string::npos);
    EventLog::q().sync([] {});
    EXPECT_NE(EventLog::dump().find("login.retiredForeign  " + signedCopy), std::string::npos) << EventLog::dump();

    // Only the installed identity cleans up.
    runAs(signedCopy, kStage);
    testing::internal::CaptureStderr();
    LoginItem::retireForeignRecords();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LoginSwitch, TheDoctorPutsBackTheBundleACutOffSwapLeftBesideAMissingInstall) {
    namespace fs = platform::fs;
    const std::string local = fs::systemPath(kInstalled), old = local + ".old";
    const std::string other = fs::systemPath(home() + "/Applications/Orvelline.app");
    std::vector<std::string> asked;
    bool putsBack = true;
    auto hookBefore = LoginItem::putBackCutOffSwap;
    LoginItem::putBackCutOffSwap = [&](const std::string& path) {
        asked.push_back(path);
        return putsBack && fs::rename(path + ".old", path);
    };
    struct Case {
        const char* name;
        bool installed, leftOld, hooked, putsBack;
        int repaired;
    };
    const Case cases[] = {
        {"missing, its .old beside it", false, true, true, true, 1},
        {"a whole bundle is left alone", true, true, true, true, 0},
        {"missing and nothing to put back", false, false, true, true, 0},
        {"the put-back fails", false, true, true, false, 0},
        {"no hook wired", false, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::removeTree(local);
        fs::removeTree(old);
        fs::removeTree(other);
        asked.clear();
        putsBack = c.putsBack;
        if (c.installed) {
            ASSERT_TRUE(fs::makeDirs(local + "/Contents"));
        }
        if (c.leftOld) {
            ASSERT_TRUE(fs::writeAtomic(old + "/Contents/Info.plist", "<plist/>", 0644));
        }
        auto hook = LoginItem::putBackCutOffSwap;
        if (!c.hooked) LoginItem::putBackCutOffSwap = nullptr;
        EXPECT_EQ(LoginItem::repairCutOffInstalls(), c.repaired);
        LoginItem::putBackCutOffSwap = hook;
        EXPECT_EQ(asked.size(), size_t(c.hooked && !c.installed && c.leftOld));
        if (c.repaired) {
            EXPECT_EQ(asked, std::vector<std::string>{local});
            EXPECT_TRUE(fs::exists(local + "/Contents/Info.plist"));
            EXPECT_FALSE(fs::exists(old));
        }
    }
    EventLog::q().sync([] {});
    EXPECT_NE(EventLog::dump().find("login.restoredCutOffSwap  " + kInstalled), std::string::npos) << EventLog::dump();
    LoginItem::putBackCutOffSwap = hookBefore;
    fs::removeTree(old);
    fs::removeTree(local);
    ASSERT_TRUE(fs::makeDirs(local));
}

TEST_F(LoginSwitch, SelfHealWithdrawsAForeignCopysRegistrationButNotTheInstalledApps) {
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, "/Applications/Orvelline Beta.app", true));
    runAs("/Applications/Orvelline Beta.app", kStage);
    testing::internal::CaptureStderr();
    LoginItem::selfHealForeignRegistration();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Orvelline doctor: this copy (/Applications/Orvelline Beta.app, id com.zentrova.orvelline.stage) was "
                  "registered as a login item and is not the installed identity \u2014 unregistered it so a reboot "
                  "launches the real app instead of a build artifact with no permissions."),
              std::string::npos);
    EXPECT_TRUE(login::rows().empty());
    EventLog::q().sync([] {});
    EXPECT_NE(EventLog::dump().find("login.selfheal  unregistered foreign login item for /Applications/Orvelline Beta.app"),
              std::string::npos);

    // A copy carrying the canonical identifier elsewhere in /Applications would
    // withdraw the installed app's registration: only when the records name it.
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, kInstalled, true));
    runAs("/Applications/Orvelline copy.app", LoginItem::canonicalBundleID);
    testing::internal::CaptureStderr();
    LoginItem::selfHealForeignRegistration();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("may belong to the installed app"), std::string::npos);
    EXPECT_EQ(login::rows().size(), 1u);
    runAs(kInstalled, LoginItem::canonicalBundleID);
    LoginItem::selfHealForeignRegistration();
    EXPECT_EQ(login::rows().size(), 1u) << "the installed identity keeps its own";
}

TEST_F(LoginSwitch, SelfTestChecksAndTheLiveDatabase) {
    std::vector<std::pair<std::string, bool>> checks;
    auto record = [&checks](const std::string& label, bool pass) { checks.emplace_back(label, pass); };
    testing::internal::CaptureStdout();
    LoginItem::selfTest(record);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NOT MEASURED the live database reads: /private/var/db/com.apple.backgroundtaskmanagement is not "
              "readable by this process (Full Disk Access); the reader was not exercised\n");
    ASSERT_EQ(checks.size(), 17u);
    // The installed paths are fixed at the process's first use; tests that
    // share this process each have a home of their own.
    const bool sameHome = LoginItem::installedPaths()[1] == home() + "/Applications/Orvelline.app";
    for (const auto& [label, pass] : checks)
        EXPECT_TRUE(pass || (!sameHome && label == "both Applications folders count as installed")) << label;
    EXPECT_EQ(checks[0].first, "state() can say dangling, which a bool cannot carry");
    EXPECT_EQ(checks[13].first,
              "the login database read is this account's own file, not the 17-object shell that sorts last");
    EXPECT_EQ(checks[16].first,
              "negative control: the current record alone, or an old-id record switched off, is no duplicate");
    EXPECT_TRUE(login::rows().empty()) << "the installed copy's checks register nothing";

    grantFullDiskAccess();
    ASSERT_TRUE(login::addRecord(LoginItem::canonicalBundleID, kInstalled, true));
    checks.clear();
    LoginItem::selfTest(record);
    ASSERT_EQ(checks.size(), 19u);
    EXPECT_EQ(checks[17], (std::pair<std::string, bool>{"the live database is found (BackgroundItems-v18-" +
                                                            *platform::host::accountUUID() + ".btm among 3 files)",
                                                        true}));
    EXPECT_EQ(checks[18], (std::pair<std::string, bool>{"the live database reads (1 app records; the reader is not inert)",
                                                        true}));
    EXPECT_EQ(LoginItem::stateFromRaw("sideways"), std::nullopt);
}

} // namespace
