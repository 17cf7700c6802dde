// The two-day battery history: when a sample is due, the window and the cap,
// the chart's series and span, and the stored file.
#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace BH = orv::BatteryHistory;

namespace {

constexpr double t0 = 1'780'000'000;

BH::History minutes(std::initializer_list<std::pair<double, int64_t>> samples) {
    BH::History h;
    for (auto [m, p] : samples) h.push_back({t0 + m * 60, p, false});
    return h;
}

class StoredHistory : public ::testing::Test {
protected:
    void SetUp() override {
        savedSupport = SUPPORT_DIR;
        SUPPORT_DIR = orvtest::scratchRoot() + "/support";
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
    }
    void TearDown() override {
        BH::waitForWrites();
        SUPPORT_DIR = savedSupport;
    }
    static std::string fileText() {
        std::ifstream in(BH::path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string savedSupport;
};

} // namespace

TEST(BatteryHistoryRules, WhenASampleIsDue) {
    const BatterySample last{t0, 50, false};
    const struct {
        double after;
        int64_t percent;
        bool charging, due;
    } cases[] = {
        {299, 50, false, false}, {300, 50, false, true}, {59, 49, false, false}, {60, 49, false, true},
        {1, 50, true, true},     {0, 50, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BH::shouldRecord(last, t0 + c.after, c.percent, c.charging), c.due) << c.after << " s, " << c.percent;
    EXPECT_TRUE(BH::shouldRecord(std::nullopt, t0, 50, false));
}

TEST(BatteryHistoryRules, TheWindowAndTheCap) {
    const BH::History h = minutes({{0, 50}});
    EXPECT_EQ(BH::appending({t0, 40, false}, h), h) << "the same instant";
    EXPECT_EQ(BH::appending({t0 - 1, 40, false}, h), h) << "an earlier one";
    const BH::History kept = BH::appending({t0 + BH::window, 40, false}, h);
    EXPECT_EQ(kept.size(), 2u) << "exactly the window's age stays";
    EXPECT_EQ(BH::appending({t0 + BH::window + 0.001, 40, false}, h).size(), 1u);

    BH::History full;
    for (int i = 0; i < 700; ++i) full.push_back({t0 + i, i % 100, false});
    const BH::History next = BH::appending({t0 + 700, 1, true}, full);
    ASSERT_EQ(next.size(), 700u);
    EXPECT_EQ(next.front().at, t0 + 1);
    EXPECT_EQ(next.back(), (BatterySample{t0 + 700, 1, true}));
}

TEST(BatteryHistoryRules, SeriesAndSpan) {
    EXPECT_EQ(BH::series(minutes({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}})), std::nullopt);
    const BH::History six = minutes({{0, 10}, {1, 11}, {2, 12}, {4, 14}, {5, 15}, {6, 16}});
    EXPECT_EQ(BH::series(six, 3), (std::vector<double>{10, 12, 16})) << "a tie takes the earlier sample";
    EXPECT_EQ(BH::series(six, 2), (std::vector<double>{10, 16}));
    EXPECT_EQ(BH::series(six, 1), std::nullopt);
    EXPECT_EQ(BH::series(six)->size(), 48u);
    EXPECT_EQ(BH::series(minutes({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}})), std::nullopt);

    const auto span = [](double seconds) { return BH::spanText({{t0, 1, false}, {t0 + seconds, 1, false}}); };
    EXPECT_EQ(span(29 * 60 + 59), "under an hour");
    EXPECT_EQ(span(30 * 60), "1 hour");
    EXPECT_EQ(span(90 * 60), "2 hours");
    EXPECT_EQ(span(48 * 3600), "48 hours");
    EXPECT_EQ(BH::spanText(minutes({{0, 1}})), std::nullopt);
    EXPECT_EQ(BH::spanText({}), std::nullopt);
}

TEST_F(StoredHistory, TheFirstRecordingWritesACompactPrivateFile) {
    EXPECT_TRUE(BH::load().empty());
    const BH::History one = BH::record(76, false, t0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(fileText(), R"([{"at":801692800.0,"charging":false,"percent":76}])");
    struct stat st{};
    ASSERT_EQ(::stat(BH::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(BH::load(), one);

    EXPECT_EQ(BH::record(76, false, t0 + 100), one) << "not due";
    const BH::History two = BH::record(75, true, t0 + 101);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(BH::record(70, true, t0 + 400, two).size(), 3u) << "with a history in hand it appends to that";
    BH::waitForWrites();
    EXPECT_EQ(BH::load().size(), 3u);
    EXPECT_EQ(BH::decode(BH::encode(two)), two);
}

TEST_F(StoredHistory, ADamagedFileIsKeptAsideBeforeANewHistoryReplacesIt) {
    int round = 0;
    for (const char* damaged : {R"([{"at":1.0,"percent":50}])", R"([{"at":1.0,"charging":false,"percent":150}])",
                                R"({"at":1.0})", "not json"}) {
        SUPPORT_DIR = orvtest::scratchRoot() + "/support-" + std::to_string(++round);
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        std::ofstream(BH::path()) << damaged;
        EXPECT_TRUE(BH::load().empty()) << damaged;
        EXPECT_EQ(fileText(), damaged) << "reading alone changes nothing";
        EXPECT_EQ(BH::record(50, false, t0).size(), 1u);
        bool keptAside = false;
        for (const auto& e : std::filesystem::directory_iterator(SUPPORT_DIR))
            if (e.path().filename().string().rfind("battery-history.json.damaged-", 0) == 0) {
                std::ifstream in(e.path());
                keptAside = std::string(std::istreambuf_iterator<char>(in), {}) == damaged;
            }
        EXPECT_TRUE(keptAside) << damaged;
        EXPECT_EQ(BH::load().size(), 1u);
    }
}

TEST_F(StoredHistory, TheItemsReadKeepsAnUnreadableFileAsideBeforeItWritesItsOwn) {
    // The battery item reads once, then appends to what it holds: what it could not read is never written over.
    std::string deep(500'000, '[');
    deep += std::string(500'000, ']');
    std::string big = "[";
    for (int i = 0; big.size() < (size_t(3) << 20); ++i)
        big += std::string(i ? "," : "") + R"({"at":1.0,"charging":false,"percent":50})";
    big += "]";
    const struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"random bytes", [](const std::string& p) { std::ofstream(p) << std::string("\x9f\x01\xfe\x00junk", 9); }},
        {"a deep list", [&](const std::string& p) { std::ofstream(p) << deep; }},
        {"a 3 MB valid list", [&](const std::string& p) { std::ofstream(p) << big; }},
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SUPPORT_DIR = orvtest::scratchRoot() + "/item-" + std::to_string(++round);
        platform::fs::makeDirs(SUPPORT_DIR, 0700);
        c.make(BH::path());
        const BH::History held = BH::loadForWriting();
        EXPECT_TRUE(held.empty());
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(SUPPORT_DIR))
            aside += e.path().filename().string().rfind("battery-history.json.damaged-", 0) == 0;
        EXPECT_EQ(aside, 1) << "kept aside before anything is written";
        EXPECT_EQ(BH::record(50, false, t0, held).size(), 1u);
        BH::waitForWrites();
        EXPECT_EQ(BH::load().size(), 1u) << "a fresh history in its place";
    }
}

