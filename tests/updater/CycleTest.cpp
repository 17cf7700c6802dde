// The check cycle on virtual time with a scripted feed and a fake download
// and swap: when checks run, how each check ends, and what the launch
// settles of the previous swap.
#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "Orvelline/updater/UpdateState.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
namespace detail = orv::QVUpdate::detail;
namespace fs = platform::fs;

void writeInfo(const std::string& bundle, const std::string& version, const std::string& build) {
    platform::ValueDict info{{"CFBundleIdentifier", platform::Value(std::string("com.zentrova.orvelline"))},
                             {"CFBundleName", platform::Value(std::string("Orvelline"))},
                             {"CFBundleShortVersionString", platform::Value(version)},
                             {"CFBundleVersion", platform::Value(build)}};
    ASSERT_TRUE(fs::writeAtomic(bundle + "/Contents/Info.plist", platform::plist::encodeXml(platform::Value(info)), 0644));
}

std::string feed(const std::string& version, int build, const std::string& extra = "") {
    return R"({"version": ")" + version + R"(", "build": )" + std::to_string(build) +
           R"(, "url": "https://updates.zentrova.com/orvelline/A.zip", "sha256": ")" + std::string(64, 'a') + "\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

class CycleTest : public updatertest::UpdaterTest {
public: // the table rows set up their cases through the fixture
    void SetUp() override {
        UpdaterTest::SetUp();
        for (const char* key : {qv::kAutoCheck, qv::kAutoDownload, qv::kAutoInstall, qv::kSilentWhenActive,
                                qv::kLastCheck, qv::kSwapFailVersion, qv::kSwapFailCount, qv::kRefusedRelease})
            qv::defaults().remove(key);
        qv::appKey = "orvelline";
        bundle_ = fs::home() + "/Applications/Orvelline.app";
        writeInfo(bundle_, "1.0", "100");
        qv::testing::setRunningBundle(bundle_);
        qv::testing::setSender([this](platform::net::HttpRequest, std::function<void(platform::net::HttpResult)> done) {
            ++fetches_;
            platform::net::HttpResult result;
            if (feed_) {
                platform::net::HttpResponse r;
                r.status = 200;
                r.body = *feed_;
                result.response = r;
            } else {
                result.error = "no route";
            }
            done(result);
        });
        qv::onStatus = [this](const std::string& text) { statuses_.push_back(text); };
        qv::onPendingUpdate = [this](const std::string& v) { pendingCalls_.push_back(v); };
        qv::onNewerBuildInstalled = [this](const std::string& v) { newerOnDisk_.push_back(v); };
        qv::onJustUpdated = [this](const std::string& v) { justUpdated_.push_back(v); };
        qv::presentNotice = [this](const std::string& title, const std::string& body) {
            notices_.push_back(title);
            lastBody_ = body;
        };
        qv::presentConfirm = [this](const std::string& title, const std::string& body, const std::string& yes,
                                    const std::string& no) {
            questions_.push_back(title + " | " + body + " | " + yes + " | " + no);
            if (beforeAnswer_) beforeAnswer_();
            return answer_;
        };
        detail::downloadStep = [this](const qv::Appcast& entry) {
            ++downloads_;
            if (downloadFails_) qv::err("sha256 mismatch");
            auto work = fs::makeScratchDir("QVUpdate-orvelline-" + entry.version + "-");
            const std::string app = work.value_or("") + "/Orvelline.app";
            writeInfo(app, entry.version, std::to_string(entry.build));
            return app;
        };
        detail::swapStep = [this](const std::string&, bool relaunch, bool front, const std::optional<std::string>& mark) {
            swaps_.push_back(std::string(relaunch ? "relaunch" : "stay") + (front ? " front " : " back ") +
                             mark.value_or("-"));
        };
    }
    // Lets the check queue, the main queue and the main run loop finish.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            platform::Clock::advance(0.01);
            ASSERT_TRUE(orvtest::settleOffMainWork());
        }
    }
    bool check(bool interactive) {
        const bool admitted = qv::checkNow(interactive);
        settle();
        return admitted;
    }
    std::string last() const { return statuses_.empty() ? "" : statuses_.back(); }

    orvtest::VirtualTime virtualTime_;
    std::string bundle_;
    std::optional<std::string> feed_;
    std::atomic<int> fetches_{0};
    int downloads_ = 0;
    bool downloadFails_ = false;
    bool answer_ = true;
    std::function<void()> beforeAnswer_;
    std::vector<std::string> statuses_, pendingCalls_, newerOnDisk_, justUpdated_, notices_, questions_, swaps_;
    std::string lastBody_;
};

TEST_F(CycleTest, AutomaticChecksRunAt20SecondsThenOnTheTimerUnlessSwitchedOffForTheProcess) {
    feed_ = feed("1.0", 100);
    qv::checkInterval = 900;
    qv::start();
    platform::Clock::advance(19.9);
    EXPECT_EQ(fetches_, 0) << "no check in the first 20 s";
    platform::Clock::advance(0.2);
    settle();
    EXPECT_EQ(fetches_, 1);
    platform::Clock::advance(880);
    settle();
    EXPECT_EQ(fetches_, 2) << "the 900 s timer";
    EXPECT_TRUE(qv::testing::cycleScheduled());

    struct Row {
        const char* value;
        bool scheduled;
    };
    for (const Row& r : {Row{"1", false}, Row{"yes", true}, Row{"0", true}}) {
        SCOPED_TRACE(r.value);
        qv::testing::resetCycle();
        orvtest::ScopedEnv off("QV_UPDATE_OFF", r.value);
        qv::start();
        EXPECT_EQ(qv::testing::cycleScheduled(), r.scheduled);
    }
}

TEST_F(CycleTest, ACopyOutsideApplicationsStartsNothingAndAPersonIsToldWhy) {
    const std::string downloads = fs::home() + "/Downloads/Orvelline.app";
    writeInfo(downloads, "1.0", "100");
    qv::testing::setRunningBundle(downloads);
    qv::start();
    EXPECT_FALSE(qv::testing::cycleScheduled());
    EXPECT_FALSE(check(true));
    ASSERT_EQ(notices_, std::vector<std::string>{"Updates install into Applications"});
    EXPECT_NE(lastBody_.find("This copy runs from " + downloads + ". "), std::string::npos);
    EXPECT_EQ(fetches_, 0);
}

TEST_F(CycleTest, ASecondRequestWhileOneIsInFlightIsRefusedWithANoticeOnlyWhenAPersonAsked) {
    feed_ = feed("9.0", 900);
    // The first check stays in flight while its question is open.
    beforeAnswer_ = [this] {
        EXPECT_TRUE(qv::isChecking());
        EXPECT_FALSE(qv::checkNow(false));
        EXPECT_FALSE(qv::checkNow(true));
        answer_ = false;
    };
    EXPECT_TRUE(check(true));
    settle();
    EXPECT_EQ(notices_, std::vector<std::string>{"Already checking for updates"});
    EXPECT_FALSE(qv::isChecking());
    EXPECT_EQ(fetches_, 1);
}

TEST_F(CycleTest, EachEndingOfACheck) {
    struct Row {
        const char* what;
        std::optional<std::string> feed;
        bool interactive;
        std::function<void(CycleTest&)> setUp;
        std::string status; // the last status ("T" stands for the check's time)
        std::string notice; // "" none
        std::string swap;   // "" none
        int downloads;
    };
    const std::string sentence =
        "The update could not be installed. Try again in a moment; Orvelline keeps working as it is.";
    const std::vector<Row> rows{
        {"feed failure", std::nullopt, true, {}, "checked T · no update published, or the feed did not answer",
         "No update found", "", 0},
        {"ahead of the feed", feed("1.0", 90), true, {},
         "checked T · build 100 is newer than the published build 90", "This Mac is ahead of the update feed", "", 0},
        {"up to date", feed("1.0", 100), false, {}, "checked T · up to date · build 100 is the newest published", "", "", 0},
        {"lower version, higher build", feed("0.9", 500), false, {},
         "checked T · up to date · build 100 is the newest published", "", "", 0},
        {"newer on disk", feed("9.0", 900), false,
         [](CycleTest& t) {
             (void)qv::currentVersion();
             writeInfo(t.bundle_, "9.0", "900");
         },
         "checked T · a newer build is installed (v9.0); relaunch to use it", "", "", 0},
        {"paused after three failed swaps", feed("9.0", 900), false,
         [](CycleTest&) {
             qv::defaults().set(qv::kSwapFailVersion, platform::Value(std::string("9.0")));
             qv::defaults().set(qv::kSwapFailCount, platform::Value(int64_t(3)));
         },
         "checked T · v9.0 could not be installed. Automatic retries are paused", "", "", 0},
        {"paused, but a person asked", feed("9.0", 900), true,
         [](CycleTest&) {
             qv::defaults().set(qv::kSwapFailVersion, platform::Value(std::string("9.0")));
             qv::defaults().set(qv::kSwapFailCount, platform::Value(int64_t(3)));
         },
         "installing v9.0…", "", "relaunch front 9.0", 1},
        {"macOS too old", feed("9.0", 900, R"("min_macos": "99.0")"), true, {}, "checked T · v9.0 needs macOS 99.0",
         "Update needs a newer macOS", "", 0},
        {"download off", feed("9.0", 900), false, [](CycleTest&) { qv::setAutoDownload(false); },
         "checked T · v9.0 available", "", "", 0},
        {"install off holds", feed("9.0", 900), false, [](CycleTest&) { qv::setAutoInstall(false); },
         "v9.0 ready to install", "", "", 1},
        {"live work holds", feed("9.0", 900), false, [](CycleTest&) { qv::setMustNotInstallNow([] { return true; }); },
         "v9.0 ready. Holding while this Mac is in use", "", "", 1},
        {"the person is using the app", feed("9.0", 900), false,
         [](CycleTest&) { qv::shouldDeferInstall = [] { return true; }; },
         "v9.0 ready. Installs on its own when you're not using the app", "", "", 1},
        {"declined", feed("9.0", 900), true, [](CycleTest& t) { t.answer_ = false; }, "v9.0 ready to install", "", "", 1},
        {"unanswered for 300 s", feed("9.0", 900), true,
         [](CycleTest& t) { t.beforeAnswer_ = [] { platform::Clock::advance(300.5); }; }, "v9.0 ready to install", "", "",
         1},
        {"installed", feed("9.0", 900), true, {}, "installing v9.0…", "", "relaunch front 9.0", 1},
        {"installed automatically", feed("9.0", 900), false, {}, "installing v9.0…", "", "relaunch back 9.0", 1},
        {"a transfer that failed", feed("9.0", 900), true,
         [](CycleTest& t) {
             detail::downloadStep = [&t](const qv::Appcast&) -> std::string {
                 ++t.downloads_;
                 qv::err("download failed");
             };
         },
         "checked T · v9.0 failed: " + sentence, "Update failed", "", 1},
        {"refused: its digest", feed("9.0", 900), true, [](CycleTest& t) { t.downloadFails_ = true; },
         "checked T · v9.0 was refused (sha256 mismatch); waiting for a new release", "Update refused", "", 1},
        {"refused: its signature", feed("9.0", 900), true,
         [](CycleTest& t) {
             detail::downloadStep = [&t](const qv::Appcast&) -> std::string {
                 ++t.downloads_;
                 throw qv::RefusedUpdate("code signature invalid", "its code signature is not valid");
             };
         },
         "checked T · v9.0 was refused (code signature invalid); waiting for a new release", "Update refused", "", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        qv::testing::reset();
        SetUp();
        feed_ = r.feed;
        if (r.setUp) r.setUp(*this);
        const std::string stamp = qv::timeStamp();
        EXPECT_TRUE(check(r.interactive));
        std::string want = r.status;
        if (auto at = want.find(" T "); at != std::string::npos) want.replace(at + 1, 1, stamp);
        EXPECT_EQ(last(), want);
        EXPECT_EQ(notices_, r.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.notice});
        EXPECT_EQ(swaps_, r.swap.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.swap});
        EXPECT_EQ(downloads_, r.downloads);
        EXPECT_FALSE(qv::isChecking());
        const std::string what = r.what;
        if (what == "newer on disk") {
            EXPECT_EQ(newerOnDisk_, std::vector<std::string>{"9.0 (900)"});
        }
        if (what == "live work holds" || what == "the person is using the app") {
            EXPECT_TRUE(qv::isLiveWorkRetryArmed());
        }
        statuses_.clear();
        notices_.clear();
        swaps_.clear();
        downloads_ = 0;
        downloadFails_ = false;
        answer_ = true;
        beforeAnswer_ = nullptr;
        statuses_.clear();
        platform::MainLoop::resetForTests();
    }
}

TEST_F(CycleTest, TheQuestionNamesTheBuildAndAHeldBuildIsNotDownloadedAgain) {
    feed_ = feed("9.0", 900);
    answer_ = false;
    check(true);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], "A new version is available | v9.0 (900) is ready. Install it now? The app will "
                             "relaunch. | Install and Relaunch | Later");
    EXPECT_EQ(qv::pendingUpdateVersion(), "9.0");
    EXPECT_EQ(downloads_, 1);

    // An automatic check keeps holding it; a person's check installs it.
    check(false);
    EXPECT_EQ(last(), "v9.0 ready to install");
    answer_ = true;
    check(true);
    EXPECT_EQ(downloads_, 1);
    EXPECT_EQ(swaps_, std::vector<std::string>{"relaunch front 9.0"});
}

TEST_F(CycleTest, ARefusedReleaseIsNotDownloadedAgainByTheTimerUntilTheFeedChanges) {
    feed_ = feed("9.0", 900);
    downloadFails_ = true;
    check(false);
    check(false);
    EXPECT_EQ(downloads_, 1);
    EXPECT_NE(last().find(" · v9.0 was refused (sha256 mismatch); waiting for a new release"), std::string::npos)
        << last();
    // A person's own check says so, as the command line does, and does not
    // download it again either.
    for (int i = 0; i < 2; ++i) {
        check(true);
        EXPECT_EQ(downloads_, 1);
        EXPECT_EQ(notices_, std::vector<std::string>(size_t(i + 1), "Update refused"));
        EXPECT_EQ(lastBody_, "The update to 9.0 was refused because its archive does not match the checksum the update "
                             "feed published. Nothing changes until a new release is published; Orvelline keeps "
                             "working as it is.");
    }
    feed_ = feed("9.0", 901);
    check(false);
    EXPECT_EQ(downloads_, 2) << "a new build in the feed is downloaded";
    // A transfer that failed may work next time.
    feed_ = feed("9.1", 910);
    detail::downloadStep = [this](const qv::Appcast&) -> std::string {
        ++downloads_;
        qv::err("download failed");
    };
    check(false);
    check(false);
    EXPECT_EQ(downloads_, 4);
}

TEST_F(CycleTest, ARefusedReleaseIsRememberedAcrossARelaunch) {
    feed_ = feed("9.0", 900);
    downloadFails_ = true;
    check(false);
    EXPECT_EQ(downloads_, 1);
    const auto kept = qv::defaults().getDictionary(qv::kRefusedRelease);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->at("version").asString(), "9.0");
    EXPECT_EQ(kept->at("build").asInteger(), 900);
    EXPECT_EQ(kept->at("url").asString(), "https://updates.zentrova.com/orvelline/A.zip");
    EXPECT_EQ(kept->at("sha256").asString(), std::string(64, 'a'));

    // A relaunch: nothing of this process's cycle is left but the preferences.
    const auto step = detail::downloadStep;
    qv::testing::resetCycle();
    detail::downloadStep = step;
    qv::checkInterval = 900;
    qv::start();
    platform::Clock::advance(20.1);
    settle();
    EXPECT_EQ(fetches_, 2) << "the launch's first automatic check ran";
    EXPECT_EQ(downloads_, 1) << "and did not download the refused release again";
    EXPECT_NE(last().find(" · v9.0 was refused (sha256 mismatch); waiting for a new release"), std::string::npos)
        << last();

    // A release that passes the gate clears the record.
    downloadFails_ = false;
    feed_ = feed("9.0", 901);
    qv::setAutoInstall(false);
    check(false);
    EXPECT_EQ(downloads_, 2);
    EXPECT_FALSE(qv::defaults().get(qv::kRefusedRelease));
}

TEST_F(CycleTest, AnInstallThatCannotStartTakesItsDownloadWithIt) {
    feed_ = feed("9.0", 900);
    std::string staged;
    detail::swapStep = [&staged](const std::string& s, bool, bool, const std::optional<std::string>&) {
        staged = s;
        qv::err("the swap shim could not be started");
    };
    check(true);
    ASSERT_FALSE(staged.empty());
    EXPECT_FALSE(fs::exists(fs::dirName(staged)));
    EXPECT_FALSE(qv::hasPendingUpdate());
}

TEST_F(CycleTest, TheUndeclaredLiveWorkWarningIsWrittenOnceAndNeverForAPersonsCheck) {
    // Held while the person works, so each check ends after the download.
    qv::shouldDeferInstall = [] { return true; };
    answer_ = false;
    ::testing::internal::CaptureStderr();
    feed_ = feed("9.0", 900);
    check(true);
    check(false);
    feed_ = feed("9.1", 910);
    check(false);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string warning = "[QVUpdate] live-work hook UNDECLARED for orvelline";
    const auto first = log.find(warning);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos);
}

TEST_F(CycleTest, TheLaunchSettlesThePreviousSwap) {
    auto& store = qv::defaults();
    store.set(qv::kJustUpdatedTo, platform::Value(std::string("1.0")));
    store.set(qv::kJustUpdatedAt, platform::Value(platform::Clock::wall() - 3.5));
    store.set(qv::kSwapFailVersion, platform::Value(std::string("1.0")));
    qv::start();
    settle();
    EXPECT_EQ(justUpdated_, std::vector<std::string>{"1.0"});
    EXPECT_FALSE(store.get(qv::kJustUpdatedTo));
    EXPECT_FALSE(store.get(qv::kJustUpdatedAt));
    EXPECT_FALSE(store.get(qv::kSwapFailVersion));
    qv::testing::flushTrace();
    auto log = fs::readFile(qv::logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("running v1.0 after a swap; update took 3.5 s (swap start to this launch)"), std::string::npos);
    qv::testing::resetCycle();
    qv::start();
    settle();
    EXPECT_EQ(justUpdated_.size(), 1u) << "the keys are gone, so a further launch does nothing";

    // Three launches that find the swap to 9.0 not taken.
    for (int launch = 1; launch <= 3; ++launch) {
        qv::testing::resetCycle();
        store.set(qv::kJustUpdatedTo, platform::Value(std::string("9.0")));
        qv::start();
        settle();
        EXPECT_EQ(store.getInteger(qv::kSwapFailCount), launch);
    }
    EXPECT_EQ(last(), "v9.0 could not be installed after 3 attempts. Automatic retries are paused");
    EXPECT_EQ(statuses_.size(), 1u) << "only the third launch reports";
}

} // namespace

// A work folder an earlier run could not take with it, 5,000 folders deep
// (its paths far past the longest one the system takes), goes at the next check.
TEST_F(CycleTest, AStaleWorkFolderOfAnyDepthGoesAtTheNextCheck) {
    const std::string stale = fs::tempDir() + "QVUpdate-orvelline-9.1-910-deep";
    ASSERT_TRUE(fs::makeDirs(stale, 0700));
    int fd = ::open(stale.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(::mkdirat(fd, "a", 0700), 0) << i;
        const int next = ::openat(fd, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << i;
        ::close(fd);
        fd = next;
    }
    const int file = ::openat(fd, "update.zip", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    // Its owner has ended, an hour ago.
    qv::markWorkFolderOwner(stale, 1 << 22 | 12345);
    const timeval times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(stale.c_str(), times), 0);

    feed_ = feed("1.0", 100);
    check(false);
    EXPECT_FALSE(fs::exists(stale));
}
