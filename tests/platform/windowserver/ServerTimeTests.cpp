// The count a benchmark keeps of the CPU time a thread spends inside the
// simulated Mac: off until asked, one entry per call into it however deeply
// its parts call each other, and each thread's account its own.
#include <functional>
#include <thread>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/events/Events.hpp"
#include "platform/windowserver/ServerTime.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
namespace st = platform::ws::serverTime;

namespace {

class ServerTime : public SimMacTest {
protected:
    void TearDown() override {
        st::setCounting(false);
        events::clearPostLog();
        SimMacTest::TearDown();
    }
    static int64_t entries() { return st::thisThread().entries(); }
    static int64_t spent() { return st::thisThread().spentNs(); }
};

// Each call from outside counts once, though it reads the state, lays out
// the bar or asks the window server on its way.
TEST_F(ServerTime, EachCallIntoTheSimulatedMacIsOneEntry) {
    st::setCounting(true);
    const auto spotlight = item("com.apple.Spotlight");
    ASSERT_TRUE(spotlight);
    struct Case {
        const char* call;
        std::function<void()> run;
    } cases[] = {
        {"window list", [] { (void)server().windowList(ws::kWindowListOnScreenOnly); }},
        {"bar", [] { (void)server().bar(); }},
        {"accessibility read",
         [&] {
             ax::AttrValue v;
             (void)ax::copyAttributeValue(ax::Element::application(spotlight->pid), "AXExtrasMenuBar", v);
         }},
        {"event post",
         [] {
             events::post(events::TapLocation::Session,
                          events::Event::mouse(nullptr, events::EventType::MouseMoved, {700, 400}));
         }},
    };
    for (const auto& c : cases) {
        const int64_t before = entries();
        const int64_t spentBefore = spent();
        c.run();
        EXPECT_EQ(entries(), before + 1) << c.call;
        EXPECT_GT(spent(), spentBefore) << c.call;
    }
}

TEST_F(ServerTime, NothingIsCountedUntilAsked) {
    ASSERT_FALSE(st::counting());
    const int64_t before = entries();
    const int64_t spentBefore = spent();
    (void)server().windowList(ws::kWindowListOnScreenOnly);
    (void)server().bar();
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(spent(), spentBefore);
}

// An entry under way is counted up to the moment another thread reads it.
TEST_F(ServerTime, AnOpenEntryIsReadFromAnotherThreadUpToNow) {
    st::setCounting(true);
    const auto& account = st::thisThread();
    const int64_t before = account.spentNs();
    int64_t inside = 0, otherOwn = -1;
    {
        const st::Scope entry;
        volatile double sink = 0;
        for (int i = 0; i < 200000; ++i) sink = sink + i;
        std::thread reader([&] {
            inside = account.spentNs();
            otherOwn = st::thisThread().entries();
        });
        reader.join();
    }
    EXPECT_GT(inside, before);
    EXPECT_GE(account.spentNs(), inside);
    EXPECT_EQ(otherOwn, 0); // the reader's own account is untouched
}

} // namespace
