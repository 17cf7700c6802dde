// The level each accessory last reported, remembered in the user defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Orvelline/battery/LastLevels.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

class RememberedLevels : public ::testing::Test {
protected:
    platform::Defaults& store = platform::Defaults::standard();
    platform::Defaults::Token observer = 0;
    int writes = 0;

    void SetUp() override {
        (void)store.remove(LastLevels::key);
        observer = store.observeKey(LastLevels::key, [this](const std::optional<Value>&) { ++writes; });
    }
    void TearDown() override {
        store.removeKeyObserver(observer);
        (void)store.remove(LastLevels::key);
    }

    void keep(const ValueDict& entries) {
        ASSERT_TRUE(store.set(LastLevels::key, Value(entries)));
        writes = 0;
    }
    ValueDict kept() { return store.getDictionary(LastLevels::key).value_or(ValueDict{}); }
    static Value entry(double level, double at) { return Value(ValueArray{Value(level), Value(at)}); }
    static std::vector<double> numbers(const ValueDict& d, const std::string& name) {
        const auto it = d.find(name);
        return it == d.end() ? std::vector<double>{} : it->second.asNumberArray();
    }
};

BTDevice remembered(std::string name, std::optional<int> main = {}, std::optional<int> left = {},
               std::optional<int> right = {}, std::optional<int> caseLevel = {}) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.left = left;
    d.right = right;
    d.caseLevel = caseLevel;
    return d;
}

constexpr double now = 1'790'000'000;

} // namespace

TEST_F(RememberedLevels, ALevelIsRememberedNow) {
    const struct {
        BTDevice device;
        double level;
    } cases[] = {
        {remembered("Magic Mouse", 80), 80},
        {remembered("AirPods Pro", {}, 70, 60), 60},
        {remembered("AirPods", {}, {}, 45), 45},
        {remembered("Beats", 90, 10, 20), 90},
    };
    for (const auto& c : cases) {
        const auto out = LastLevels::apply({c.device}, store, now);
        EXPECT_EQ(out, std::vector<BTDevice>{c.device}) << "a device with a level is handed back unchanged";
        EXPECT_EQ(numbers(kept(), c.device.name), (std::vector<double>{c.level, now})) << c.device.name;
    }
}

TEST_F(RememberedLevels, ADeviceWithoutALevelGetsTheRememberedOne) {
    keep({{"AirPods Pro", entry(60, 1'700'000'000)},
          {"One", Value(ValueArray{Value(50)})},
          {"Three", Value(ValueArray{Value(50), Value(1), Value(2)})},
          {"Huge", entry(1e300, 5)},
          {"Fraction", entry(42.9, 7)}});
    const auto out = LastLevels::apply({remembered("AirPods Pro", {}, {}, {}, 90), remembered("One"), remembered("Three"), remembered("Huge"),
                                        remembered("Fraction"), remembered("Unknown")},
                                       store, now);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].lastLevel, 60);
    EXPECT_EQ(out[0].lastAt, 1'700'000'000);
    for (size_t i : {1, 2, 3, 5}) EXPECT_FALSE(out[i].lastLevel || out[i].lastAt) << out[i].name;
    EXPECT_EQ(out[4].lastLevel, 42) << "the fraction dropped";
    EXPECT_EQ(writes, 0) << "nobody reported a level: nothing written";
}

TEST_F(RememberedLevels, AnEntryThatIsNoNumberGivesNothing) {
    const ValueDict before = platform::Defaults::setArgumentDomain(
        {{LastLevels::key, Value(ValueDict{{"Inf", entry(std::numeric_limits<double>::infinity(), 5)},
                                           {"NaN", entry(std::nan(""), 5)}})}});
    const auto out = LastLevels::apply({remembered("Inf"), remembered("NaN")}, store, now, LastLevels::Access::readOnly);
    platform::Defaults::setArgumentDomain(before);
    EXPECT_FALSE(out[0].lastLevel || out[0].lastAt || out[1].lastLevel || out[1].lastAt);
}

TEST_F(RememberedLevels, WritesOnlyWhatChangedAndKeepsEveryEntry) {
    EXPECT_TRUE(LastLevels::apply({}, store, now).empty());
    EXPECT_EQ(writes, 0) << "an empty list writes nothing";
    LastLevels::apply({remembered("A", 50), remembered("B")}, store, now);
    LastLevels::apply({remembered("C", 20)}, store, now + 60);
    const ValueDict d = kept();
    EXPECT_EQ(numbers(d, "A"), (std::vector<double>{50, now}));
    EXPECT_EQ(numbers(d, "C"), (std::vector<double>{20, now + 60}));
    EXPECT_FALSE(d.count("B"));
    EXPECT_EQ(writes, 2) << "one write per call";

    LastLevels::apply({remembered("C", 20), remembered("A")}, store, now + 60);
    EXPECT_EQ(writes, 2) << "the same level at the same instant is not written again";
    LastLevels::apply({remembered("C", 21)}, store, now + 60);
    LastLevels::apply({remembered("C", 21)}, store, now + 120);
    EXPECT_EQ(writes, 4) << "a new level or a later reading is";
    EXPECT_EQ(numbers(kept(), "C"), (std::vector<double>{21, now + 120}));
}

TEST_F(RememberedLevels, AMalformedStoreStartsAfresh) {
    for (const Value& damaged : {Value("text"), Value(ValueDict{{"A", Value("50")}}), Value(ValueDict{{"A", Value(ValueArray{Value("x"), Value(1)})}})}) {
        ASSERT_TRUE(store.set(LastLevels::key, damaged));
        EXPECT_FALSE(LastLevels::apply({remembered("A")}, store, now)[0].lastLevel);
        LastLevels::apply({remembered("B", 10)}, store, now);
        EXPECT_EQ(kept(), (ValueDict{{"B", entry(10, now)}}));
    }
}

TEST_F(RememberedLevels, AReadOnlyRunRecallsAndNeverWrites) {
    keep({{"Mouse", entry(33, 100)}});
    const auto out = LastLevels::apply({remembered("Mouse"), remembered("Keyboard", 70)}, store, now, LastLevels::Access::readOnly);
    EXPECT_EQ(out[0].lastLevel, 33);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(kept(), (ValueDict{{"Mouse", entry(33, 100)}}));
}

TEST_F(RememberedLevels, ConcurrentReadersLoseNoEntry) {
    constexpr int threads = 8, rounds = 5;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < rounds; ++i) LastLevels::apply({remembered("Device " + std::to_string(t), 10 + i)}, store, now);
        });
    for (auto& w : workers) w.join();
    const ValueDict d = kept();
    EXPECT_EQ(d.size(), size_t(threads));
    for (int t = 0; t < threads; ++t) EXPECT_EQ(numbers(d, "Device " + std::to_string(t)), (std::vector<double>{14, now}));
}
