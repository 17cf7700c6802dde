// The test-Mac hooks as a test build carries them: forced readings from a
// trusted window file and the claim, and scripted acts on a fixture app
// with their receipt. Built only with the hooks (ORV_TEST_HOOKS).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/TestMacHooks.hpp"
#include "platform/accessibility/FixtureFields.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::test_mac_hooks_tests {

namespace F = QVForcedWindowSwitch;
namespace A = QVActHook;
namespace fs = platform::fs;
namespace privacy = platform::privacy;
using nlohmann::json;

constexpr const char* kFixture = "com.zentrova.permission-fixture";

class TestMacHooks : public ::testing::Test {
protected:
    void SetUp() override {
        QVPermissionState::resetForTests();
        ASSERT_TRUE(platform::host::setSysctl("hw.model", std::string("VirtualMac2,1")));
        F::resetForTests();
        fs::makeDirs(fs::dirName(F::markerPath()), 0700);
    }
    void TearDown() override {
        A::stopForTests();
        F::resetForTests();
        QVPermissionState::resetForTests();
    }
    void write(const std::string& path, const json& j) { ASSERT_TRUE(fs::writeAtomic(path, j.dump())); }
    void window(const std::string& letter, std::optional<double> until = std::nullopt) {
        json j = {{"window", letter}, {"ids", {"accessibility"}}};
        if (until) j["until"] = *until;
        write(F::markerPath(), j);
    }
    // A reading taken after the 2-second cache has run out.
    bool freshReading(const std::string& id = "accessibility") {
        platform::Clock::advance(2.5);
        return F::reading(true, id);
    }
    orvtest::VirtualTime time;
};

TEST_F(TestMacHooks, WindowAClaimsForTheFirstProcessAndSparesOthers) {
    window("a", platform::Clock::wall() + 600);
    EXPECT_FALSE(F::reading(true, "accessibility")) << "the first reader claims the window and reads off";
    EXPECT_EQ(fs::readFile(F::claimPath()), std::to_string(platform::host::pid()));
    EXPECT_TRUE(F::reading(true, "screen")) << "an id the window does not name keeps its reading";

    // A claim by another process (this one restarted with a new id).
    ASSERT_TRUE(fs::writeAtomic(F::claimPath(), std::to_string(platform::host::pid() + 1) + "\n"));
    EXPECT_TRUE(freshReading()) << "a claim naming another process leaves the real reading";

    // A claim that is no number is no claim: the next reader takes it.
    ASSERT_TRUE(fs::writeAtomic(F::claimPath(), "letters"));
    EXPECT_FALSE(freshReading());
    EXPECT_EQ(fs::readFile(F::claimPath()), std::to_string(platform::host::pid()));
}

TEST_F(TestMacHooks, WindowCReadsOffEverywhereUntilItsEnd) {
    ASSERT_TRUE(fs::writeAtomic(F::claimPath(), std::to_string(platform::host::pid() + 1)));
    window("c", platform::Clock::wall() + 10);
    EXPECT_FALSE(F::reading(true, "accessibility")) << "whoever claimed it";
    platform::Clock::advance(1);
    window("c", platform::Clock::wall() - 20);
    EXPECT_FALSE(F::reading(true, "accessibility")) << "the file is read at most every 2 s";
    EXPECT_TRUE(freshReading()) << "after its end the real reading";
    EXPECT_FALSE(F::reading(false, "accessibility")) << "a real off stays off";
}

TEST_F(TestMacHooks, MarkersThatForceNothing) {
    // A link to a good window, a window owned by another user, a physical Mac.
    const std::string target = fs::join(fs::home(), "window.json");
    write(target, {{"window", "d"}, {"ids", {"accessibility"}}});
    ASSERT_EQ(::symlink(target.c_str(), F::markerPath().c_str()), 0);
    EXPECT_FALSE(F::trusted(F::markerPath()));
    EXPECT_TRUE(freshReading()) << "a link forces nothing";

    ASSERT_EQ(::unlink(F::markerPath().c_str()), 0);
    window("d");
    EXPECT_FALSE(freshReading()) << "control: the same window as a file of this user forces the reading";
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(F::markerPath().c_str(), 4242, 4242), 0);
        EXPECT_FALSE(F::trusted(F::markerPath()));
        EXPECT_FALSE(F::readTrusted(F::markerPath()));
        EXPECT_TRUE(freshReading()) << "a window of another user forces nothing";
    } else {
        EXPECT_FALSE(F::trusted("/etc/passwd")) << "a file of another user";
    }

    window("d");
    ASSERT_TRUE(platform::host::setSysctl("hw.model", std::string("Mac17,10")));
    F::resetForTests();
    EXPECT_TRUE(F::reading(true, "accessibility")) << "never on a physical Mac";
    EXPECT_FALSE(fs::exists(F::claimPath())) << "and nothing is written there";
}

// Act requests ------------------------------------------------------------

class ActHook : public TestMacHooks {
protected:
    void SetUp() override {
        TestMacHooks::SetUp();
        fixturePid = platform::ws::WindowServer::shared().launch(kFixture).value_or(0);
        ASSERT_GT(fixturePid, 0);
        ASSERT_TRUE(platform::ax::setFixturePlaceholder(kFixture, std::string("field-secret-7")));
    }
    void TearDown() override {
        privacy::setStartTimeForTests(std::nullopt);
        TestMacHooks::TearDown();
    }
    // Granted, and seen here as by a process started after the grant.
    void grant(privacy::Service service) {
        ASSERT_TRUE(privacy::grant(service, privacy::effectiveClient()));
        privacy::setStartTimeForTests(platform::Clock::wall() + 1);
        platform::Clock::advance(1);
    }
    json request(const std::vector<std::string>& ids, json extra = json::object()) {
        json r = {{"nonce", "n-1"}, {"fixture", kFixture}, {"expires", platform::Clock::wall() + 60}, {"ids", ids}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        return r;
    }
    std::optional<json> pollOnce(const json& r) {
        ::unlink(A::receiptPath().c_str());
        write(A::requestPath(), r);
        A::poll();
        const auto text = fs::readFile(A::receiptPath());
        if (!text) return std::nullopt;
        return json::parse(*text);
    }
    int fixturePid = 0;
};

TEST_F(ActHook, ActsOnTheFixtureAndWritesOneReceipt) {
    grant(privacy::Service::Accessibility);
    const auto receipt = pollOnce(request({"accessibility", "camera"}, {{"marker", "m-9"}}));
    ASSERT_TRUE(receipt);
    EXPECT_FALSE(fs::exists(A::requestPath())) << "the request is used up";
    EXPECT_EQ((*receipt)["nonce"], "n-1");
    EXPECT_EQ((*receipt)["marker"], "m-9");
    EXPECT_EQ((*receipt)["pid"], platform::host::pid());
    EXPECT_EQ((*receipt)["at"].get<std::string>().size(), 20u) << "ISO 8601 in UTC with whole seconds";
    EXPECT_EQ((*receipt)["results"]["accessibility"],
              json({{"result", "acted"}, {"why", "read the fixture's field through Accessibility"},
                    {"read", "field-secret-7"}}));
    EXPECT_EQ((*receipt)["results"]["camera"],
              json({{"result", "not-measured"}, {"why", "no action defined for camera"}}));
    EXPECT_EQ(::access(A::receiptPath().c_str(), F_OK), 0);

    // Trusted by the system while a window forces it off: the gate refuses.
    window("d");
    F::resetForTests();
    const auto gated = pollOnce(request({"accessibility"}));
    ASSERT_TRUE(gated);
    EXPECT_EQ((*gated)["results"]["accessibility"],
              json({{"result", "refused"}, {"why", "the gate reads accessibility off"}, {"by", "gate"}}));
}

TEST_F(ActHook, RequestsTheGateRefusesAreUsedUpWithoutAReceipt) {
    grant(privacy::Service::Accessibility);
    const double now = platform::Clock::wall();
    const std::vector<std::pair<const char*, json>> refused = {
        {"no expiry", {{"expires", nullptr}}},
        {"601 s ahead", {{"expires", now + 601}}},
        {"expired", {{"expires", now - 1}}},
        {"another fixture, not running", {{"fixture", "com.zentrova.upgrade-state-fixture"}}},
        {"an app that is no fixture", {{"fixture", "com.apple.finder"}}},
        {"no nonce", {{"nonce", ""}}},
    };
    for (const auto& [why, change] : refused) {
        json r = request({"accessibility"});
        for (auto& [k, v] : change.items()) {
            if (v.is_null()) r.erase(k);
            else r[k] = v;
        }
        EXPECT_FALSE(pollOnce(r)) << why;
        EXPECT_FALSE(fs::exists(A::requestPath())) << why << ": used up";
    }
    ASSERT_TRUE(fs::writeAtomic(A::requestPath(), "{not json"));
    A::poll();
    EXPECT_EQ(fs::readFile(A::requestPath()), std::string("{not json")) << "a request that is not JSON stays";
    EXPECT_FALSE(fs::exists(A::receiptPath()));

    // A request through a link is never read.
    ::unlink(A::requestPath().c_str());
    const std::string elsewhere = fs::join(fs::home(), "request.json");
    write(elsewhere, request({"accessibility"}));
    ASSERT_EQ(::symlink(elsewhere.c_str(), A::requestPath().c_str()), 0);
    A::poll();
    EXPECT_FALSE(fs::exists(A::receiptPath()));
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(ActHook, ReadsTheTitleOnlyWithScreenRecording) {
    // The fixture's window is titled "Permission Fixture".
    const auto hidden = pollOnce(request({"screen"}, {{"marker", "Fixture"}}));
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["results"]["screen"]["result"], "refused");
    EXPECT_EQ((*hidden)["results"]["screen"]["by"], "macos");
    grant(privacy::Service::ScreenCapture);
    const auto seen = pollOnce(request({"screen"}, {{"marker", "Fixture"}}));
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["results"]["screen"],
              json({{"result", "acted"}, {"why", "the title carries the marker"}}));
    const auto other = pollOnce(request({"screen"}, {{"marker", "not in the title"}}));
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)["results"]["screen"]["result"], "refused");
}

TEST_F(ActHook, ListensForTheExpectedKeysInARow) {
    grant(privacy::Service::ListenEvent);
    auto typeLater = [](std::vector<int> codes) {
        platform::MainLoop::postAfter(1.0, [codes] {
            for (int code : codes) {
                platform::events::personEvent(platform::events::Event::keyboard(nullptr, code, true));
                platform::events::personEvent(platform::events::Event::keyboard(nullptr, code, false));
            }
        });
    };
    typeLater({7, 0, 1, 2, 9});
    EXPECT_EQ(A::listenForKeys({0, 1, 2}, "input"),
              (A::Result{{"result", "acted"}, {"why", "the expected key sequence arrived"}}));
    typeLater({0, 5, 1, 2});
    EXPECT_EQ(A::listenForKeys({0, 1, 2}, "input"),
              (A::Result{{"result", "error"}, {"why", "the expected key sequence did not arrive"}}));
    EXPECT_EQ(A::listenForKeys({}, "input")["result"], "not-measured");
}

TEST_F(ActHook, StartsOnlyOnATestMac) {
    A::startIfTestMac();
    EXPECT_TRUE(A::isStarted());
    A::stopForTests();
    ASSERT_TRUE(platform::host::setSysctl("hw.model", std::string("Mac17,10")));
    F::resetForTests();
    A::startIfTestMac();
    EXPECT_FALSE(A::isStarted());
}

} // namespace orv::test_mac_hooks_tests
