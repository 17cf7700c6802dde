#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/notify/NotificationCenter.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"

using namespace platform;

TEST(NotificationCenter, NameAndObjectFiltersSelectObservers) {
    NotificationCenter center;
    int anchor = 0, other = 0;
    std::vector<std::string> seen;
    auto record = [&](std::string tag) {
        return [&seen, tag](const Notification&) { seen.push_back(tag); };
    };
    center.addObserver("a", Delivery::PostingThread, record("a-any"));
    center.addObserver("a", std::string("x"), Delivery::PostingThread, record("a-x"));
    center.addObserver("a", static_cast<const void*>(&anchor), Delivery::PostingThread, record("a-ptr"));
    center.addObserver("", Delivery::PostingThread, record("all"));

    struct Case {
        std::string name;
        NotificationObject object;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a", std::monostate{}, {"a-any", "all"}},
        {"a", std::string("x"), {"a-any", "a-x", "all"}},
        {"a", std::string("y"), {"a-any", "all"}},
        {"a", static_cast<const void*>(&anchor), {"a-any", "a-ptr", "all"}},
        {"a", static_cast<const void*>(&other), {"a-any", "all"}},
        {"b", std::string("x"), {"all"}},
    };
    for (const auto& c : cases) {
        seen.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(seen, c.expected) << c.name << " / case " << (&c - cases.data());
    }
}

TEST(NotificationCenter, RemovalByTokenAndCounts) {
    NotificationCenter center;
    int calls = 0;
    auto t1 = center.addObserver("n", Delivery::PostingThread, [&](const Notification&) { ++calls; });
    auto t2 = center.addObserver("n", Delivery::MainQueue, [&](const Notification&) { ++calls; });
    center.addObserver("m", Delivery::PostingThread, [&](const Notification&) {});
    EXPECT_NE(t1, t2);
    EXPECT_EQ(center.observerCount(), 3u);
    EXPECT_EQ(center.observerCount("n"), 2u);

    center.post("n");
    EXPECT_EQ(calls, 2); // a main-queue observer runs inline when posted on the main thread

    center.removeObserver(t1);
    center.removeObserver(t1);            // twice: ignored
    center.removeObserver(ObserverToken()); // empty: ignored
    EXPECT_EQ(center.observerCount("n"), 1u);
    center.post("n");
    EXPECT_EQ(calls, 3);
}

TEST(NotificationCenter, HandlerMayRemoveItselfAndOthers) {
    NotificationCenter center;
    ObserverToken first, second;
    int firstCalls = 0, secondCalls = 0;
    first = center.addObserver("n", Delivery::PostingThread, [&](const Notification&) {
        ++firstCalls;
        center.removeObserver(first);
        center.removeObserver(second);
    });
    second = center.addObserver("n", Delivery::PostingThread, [&](const Notification&) { ++secondCalls; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0); // removed before its turn in the same post
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, PostFromAnotherThreadWaitsForTheMainQueueObserver) {
    NotificationCenter center;
    std::atomic<bool> posterReturned{false};
    std::atomic<bool> ranOnMain{false}, ranBeforeReturn{false};
    std::atomic<bool> inlineOnPoster{false};
    std::thread::id posterId;
    center.addObserver("sync", Delivery::MainQueue, [&](const Notification&) {
        ranOnMain = MainLoop::isMainThread();
        ranBeforeReturn = !posterReturned;
    });
    center.addObserver("sync", Delivery::PostingThread, [&](const Notification&) {
        inlineOnPoster = std::this_thread::get_id() == posterId;
    });
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post("sync");
        posterReturned = true;
    });
    ASSERT_TRUE(notifytest::pumpUntil([&] { return posterReturned.load(); }));
    poster.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_TRUE(inlineOnPoster);
}

TEST(NotificationCenter, ObserverRemovedBeforeItsQueuedDeliveryIsNotCalled) {
    NotificationCenter center;
    bool called = false;
    std::atomic<bool> posted{false};
    ObserverToken token =
        center.addObserver("late", Delivery::MainQueue, [&](const Notification&) { called = true; });
    std::thread poster([&] {
        MainLoop::post([&] { center.removeObserver(token); }); // queued ahead of the delivery
        center.post("late");
        posted = true;
    });
    ASSERT_TRUE(notifytest::pumpUntil([&] { return posted.load(); }));
    poster.join();
    EXPECT_FALSE(called);
}

TEST(NotificationCenter, PostAsyncDeliversOnALaterTurn) {
    NotificationCenter center;
    int calls = 0;
    center.addObserver("later", Delivery::PostingThread, [&](const Notification& n) {
        EXPECT_EQ(n.objectString(), "obj");
        ++calls;
    });
    center.postAsync(Notification{"later", std::string("obj"), {}});
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(notifytest::pumpUntil([&] { return calls == 1; }));
}

TEST(NotificationCenter, SharedCentresAreDistinct) {
    int d = 0, w = 0;
    auto& def = NotificationCenter::defaultCenter();
    auto& ws = NotificationCenter::workspace();
    EXPECT_EQ(&def, &NotificationCenter::defaultCenter());
    EXPECT_NE(&def, &ws);
    auto td = def.addObserver("x", Delivery::PostingThread, [&](const Notification&) { ++d; });
    auto tw = ws.addObserver("x", Delivery::PostingThread, [&](const Notification&) { ++w; });
    def.post("x");
    EXPECT_EQ(d, 1);
    EXPECT_EQ(w, 0);
    def.removeObserver(td);
    ws.removeObserver(tw);
}

TEST(NotificationCenter, TypedUserInfoReads) {
    Notification n;
    n.userInfo = {{"b", true}, {"i", 7}, {"l", int64_t(1) << 40}, {"s", std::string("text")},
                  {"c", "literal"}, {"d", 2.5}};
    EXPECT_EQ(n.boolValue("b"), true);
    EXPECT_EQ(n.intValue("i"), 7);
    EXPECT_EQ(n.intValue("l"), int64_t(1) << 40);
    EXPECT_EQ(n.stringValue("s"), "text");
    EXPECT_EQ(n.stringValue("c"), "literal");
    // Wrong types and missing keys read as absent.
    EXPECT_EQ(n.intValue("b"), std::nullopt);
    EXPECT_EQ(n.boolValue("i"), std::nullopt);
    EXPECT_EQ(n.intValue("d"), std::nullopt);
    EXPECT_EQ(n.stringValue("missing"), std::nullopt);
    EXPECT_EQ(n.objectString(), "");
}
