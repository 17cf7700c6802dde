// The Accessibility gate: a live probe of another app's extras menu bar,
// cached for 2 s, safe from several threads; and its diagnostic record.
#include <atomic>
#include <thread>

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;

namespace {

class PermissionsGate : public orvtest::BarTest {
protected:
    // The screen-recording sentence reads the capture judgement this process holds.
    void SetUp() override {
        BarTest::SetUp();
        GlyphCapture::resetForTests();
    }
    void TearDown() override {
        GlyphCapture::resetForTests();
        BarTest::TearDown();
    }
    static void grantAccessibility() { platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId); }
    // Every other application stops answering in time.
    static void silenceEveryApp() {
        for (const auto& a : server().runningApps())
            ASSERT_TRUE(server().setAxLatency(a.bundleId ? *a.bundleId : a.executablePath, {1.0}));
    }
};

TEST_F(PermissionsGate, AnswersFromAProbeAndRemembersTheAppThatAnswered) {
    EXPECT_TRUE(Permissions::canListIcons());
    const int answered = Permissions::lastAnswered();
    ASSERT_GT(answered, 0);
    auto app = server().app(answered);
    ASSERT_TRUE(app);
    EXPECT_FALSE(server().itemsOf(answered).empty());

    // When that app quits, the next probe finds another one.
    ASSERT_TRUE(server().quit(answered));
    Permissions::invalidate();
    EXPECT_TRUE(Permissions::canListIcons());
    EXPECT_NE(Permissions::lastAnswered(), answered);
}

TEST_F(PermissionsGate, AnAnswerIsCachedForTwoSecondsWhetherTrueOrFalse) {
    revokeAccessibility();
    const double before = platform::Clock::uptime();
    EXPECT_FALSE(Permissions::canListIcons());
    EXPECT_EQ(platform::Clock::uptime(), before) << "an untrusted process asks no application";
    grantAccessibility();
    EXPECT_FALSE(Permissions::canListIcons()) << "the false answer still stands";
    platform::Clock::advance(1.9);
    EXPECT_FALSE(Permissions::canListIcons());
    platform::Clock::advance(0.2);
    EXPECT_TRUE(Permissions::canListIcons());

    revokeAccessibility();
    EXPECT_TRUE(Permissions::canListIcons()) << "the true answer is cached as well";
    Permissions::invalidate();
    EXPECT_FALSE(Permissions::canListIcons());
}

TEST_F(PermissionsGate, SilentAppsCountTowardsTheLimitAndNotImplementedOnesDoNot) {
    // Every app that could answer is silent: the probe gives up after
    // counting 41 of them, or runs out of apps first; it never says true.
    silenceEveryApp();
    const double before = platform::Clock::uptime();
    EXPECT_FALSE(Permissions::canReadOtherMenuBars());
    const double spent = platform::Clock::uptime() - before;
    int countable = 0;
    for (const auto& a : server().runningApps()) {
        if (a.policy == platform::ws::Policy::Prohibited && !a.bundleId) continue; // never asked
        if (a.bundleId == "com.example.legacy") continue;                          // not implemented: not counted
        ++countable;
    }
    // Each silent app costs exactly the 0.1 s timeout; Legacy Tool answers at once.
    EXPECT_NEAR(spent, 0.1 * std::min(countable, Permissions::probeLimit + 1), 1e-6);
}

TEST_F(PermissionsGate, ManyThreadsShareOneProbe) {
    // The app that answers is asked first; give it a latency under the
    // timeout, so each probe moves the clock by exactly that much.
    ASSERT_TRUE(Permissions::canListIcons());
    auto app = server().app(Permissions::lastAnswered());
    ASSERT_TRUE(app);
    ASSERT_TRUE(server().setAxLatency(app->bundleId ? *app->bundleId : app->executablePath, {0.05}));
    Permissions::invalidate();
    const double before = platform::Clock::uptime();
    std::atomic<int> yes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 20; ++k) yes += Permissions::canListIcons() ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(yes.load(), 160);
    // Several probes would each have spent the latency again.
    EXPECT_NEAR(platform::Clock::uptime() - before, 0.05 * 2, 1e-6) << "one probe, of two requests";
}

TEST_F(PermissionsGate, RefreshWritesTheRecordWithItsSentences) {
    orvtest::RunningAppRole app;
    std::optional<Permissions::State> refreshed;
    {
        // The main thread's refresh leaves the record to the writer.
        orvtest::WriteBehindGate gate;
        refreshed = Permissions::refresh();
        EXPECT_FALSE(platform::fs::exists(Permissions::path()));
    }
    const Permissions::State s = *refreshed;
    EXPECT_TRUE(s.checkbox);
    EXPECT_TRUE(s.capability);
    EXPECT_GT(s.itemsVisible, 10) << "no count given: a census counts the items";
    EXPECT_EQ(s.bundleID, "com.zentrova.orvelline");
    EXPECT_EQ(s.updatedAt.size(), 20u);
    EXPECT_EQ(s.updatedAt.back(), 'Z');
    EXPECT_EQ(s.note.rfind("Accessibility: checkbox and capability agree", 0), 0u);
    // The test binary has no bundle: the screen-recording sentence says so.
    EXPECT_NE(s.note.find("bundle id (unknown): a retired id keeps "), std::string::npos);
    auto stored = platform::fs::readFile(Permissions::path());
    ASSERT_TRUE(stored);
    EXPECT_EQ(Permissions::decode(*stored), s);
    EXPECT_EQ(stored->find('\n'), std::string::npos) << "compact";

    GlyphCapture::noteCaptureJudged(false);
    EXPECT_NE(Permissions::refresh(3).note.find("came back blank"), std::string::npos);
    GlyphCapture::noteCaptureJudged(true);
    const auto judged = Permissions::refresh(3);
    EXPECT_TRUE(judged.screenCapability);
    EXPECT_EQ(judged.note, "Accessibility: checkbox and capability agree");
}

TEST_F(PermissionsGate, OutsideTheRunningAppRefreshAnswersButWritesNothing) {
    const Permissions::State s = Permissions::refresh(4);
    EXPECT_TRUE(s.capability);
    EXPECT_EQ(s.itemsVisible, 4);
    EXPECT_FALSE(platform::fs::exists(Permissions::path())) << "a command-line run leaves the record alone";
}

TEST_F(PermissionsGate, RefreshWithoutTheGrantKeepsAGivenCountAndDisagreesHonestly) {
    revokeAccessibility();
    auto s = Permissions::refresh(7);
    EXPECT_FALSE(s.capability);
    EXPECT_EQ(s.itemsVisible, 7);
    EXPECT_EQ(Permissions::refresh().itemsVisible, 0);

    // Trusted, but no app lists anything: the probe decides, and says so.
    grantAccessibility();
    silenceEveryApp();
    s = Permissions::refresh(0);
    EXPECT_TRUE(s.checkbox);
    EXPECT_FALSE(s.capability);
    EXPECT_EQ(s.note.rfind("Accessibility DISAGREE: the list says true and the live probe says false. The probe is "
                           "the one that decides what the app can do.",
                           0),
              0u);
}

TEST_F(PermissionsGate, RefreshOffTheMainThreadCountsNoPhotographs) {
    Permissions::glyphCountSource = [] { return 12; };
    EXPECT_EQ(Permissions::refresh(1).glyphsCached, 12);
    Permissions::State off;
    std::thread([&] { off = Permissions::refresh(1); }).join();
    EXPECT_EQ(off.glyphsCached, 0);
    Permissions::glyphCountSource = nullptr;
}

} // namespace
