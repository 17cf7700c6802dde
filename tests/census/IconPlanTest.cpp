// The plan file: strict reading, atomic saving, damaged files kept aside.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/runloop/Queue.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanPublishHooks.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/SupportDir.hpp"

using namespace orv;

namespace {

class IconPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        publishWas_ = IconPlan::onPublish;
        writtenWas_ = IconPlan::onWritten;
        overNothingWas_ = PlanPublishHooks::overNothing;
        PlanPublishHooks::overNothing = nullptr;
        IconPlan::pathOverride.reset();
        IconPlan::onPublish = nullptr;
        IconPlan::onWritten = nullptr;
    }
    // The app's wiring of the two hooks is put back.
    void TearDown() override {
        IconPlan::onPublish = publishWas_;
        IconPlan::onWritten = writtenWas_;
        PlanPublishHooks::overNothing = overNothingWas_;
    }
    std::function<void(const IconPlan&)> overNothingWas_;
    std::function<void(const IconPlan&, const IconPlan&)> publishWas_;
    std::function<void()> writtenWas_;
    static std::string log() {
        EventLog::q().sync([] {});
        return EventLog::dump();
    }
    static std::vector<std::string> asideCopies() {
        std::vector<std::string> out;
        const std::string dir = platform::fs::dirName(IconPlan::path());
        for (const auto& n : platform::fs::listNames(dir))
            if (n.rfind("icon-plan.json.damaged-", 0) == 0) out.push_back(dir + "/" + n);
        return out;
    }
};

TEST_F(IconPlanTest, NoFileIsTheEmptyPlan) {
    IconPlan plan = IconPlan::load();
    EXPECT_EQ(plan, IconPlan());
    EXPECT_TRUE(plan.isEmpty());
    IconPlan labelled;
    labelled.source = "the incumbent";
    labelled.importedAt = "2026-12-12 20:15";
    EXPECT_TRUE(labelled.isEmpty());
}

TEST_F(IconPlanTest, SavedAndLoadedBackEqualOnAScratchPathLeavingTheLiveFileAlone) {
    IconPlan live;
    live.show = {"live.app"};
    ASSERT_TRUE(live.save(false));
    const auto liveBytes = platform::fs::readFile(IconPlan::path());

    IconPlan::pathOverride = platform::fs::tempDir() + "scratch-plan.json";
    IconPlan plan;
    plan.show = {"a.b.c-Item-0"};
    plan.hide = {"d.e.f-Item-0", "", "odd id with spaces", "x-\u00e9"};
    plan.source = "selftest";
    ASSERT_TRUE(plan.save(false));
    EXPECT_EQ(IconPlan::load(), plan) << "ids of any shape come back as written";
    EXPECT_EQ(*platform::fs::readFile(IconPlan::path()),
              R"({"show":["a.b.c-Item-0"],"hide":["d.e.f-Item-0","","odd id with spaces","x-é"],"alwaysHide":[],"source":"selftest","importedAt":""})");
    IconPlan::pathOverride.reset();
    EXPECT_EQ(platform::fs::readFile(IconPlan::path()), liveBytes);
}

TEST_F(IconPlanTest, AnExtraMemberLoadsAndIsDroppedByTheNextSave) {
    ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(),
                                          R"({"show":["a"],"hide":[],"alwaysHide":[],"source":"","importedAt":"","x":1})"));
    IconPlan plan = IconPlan::load();
    EXPECT_EQ(plan.show, std::vector<std::string>{"a"});
    ASSERT_TRUE(plan.save(false));
    EXPECT_EQ(platform::fs::readFile(IconPlan::path())->find("\"x\""), std::string::npos);
    EXPECT_TRUE(asideCopies().empty());
}

TEST_F(IconPlanTest, ADamagedFileIsMovedAsideAndReportedNeverSilentlyEmptied) {
    const std::string cases[] = {
        R"({"show":[],"hide":[],"alwaysHide":[],"source":""})",                    // importedAt missing
        R"({"show":"a","hide":[],"alwaysHide":[],"source":"","importedAt":""})",   // show is a string
        R"({"show":[1],"hide":[],"alwaysHide":[],"source":"","importedAt":""})",   // a number for an id
        R"([])",
        "{\"show\":[\"\xff\"]",
        "",
    };
    for (const auto& text : cases) {
        for (const auto& old : asideCopies()) platform::fs::removeFile(old);
        ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), text));
        std::string problem;
        EXPECT_EQ(IconPlan::load(&problem), IconPlan()) << text;
        EXPECT_EQ(problem.rfind("icon-plan.json could not be read (", 0), 0u) << text;
        auto kept = asideCopies();
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_EQ(platform::fs::readFile(kept[0]), text);
        EXPECT_FALSE(platform::fs::exists(IconPlan::path()));
    }
    EXPECT_NE(log().find("plan.damaged"), std::string::npos);

    // A save over a damaged file keeps the damaged one aside as well.
    for (const auto& old : asideCopies()) platform::fs::removeFile(old);
    ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), "not json"));
    IconPlan plan;
    plan.hide = {"com.x"};
    ASSERT_TRUE(plan.save(false));
    ASSERT_EQ(asideCopies().size(), 1u);
    EXPECT_EQ(IconPlan::load(), plan);
}

TEST_F(IconPlanTest, PublishingTellsThePreviousAndNewPlanAndEverySaveSaysItWrote) {
    IconPlan first;
    first.show = {"com.a"};
    std::vector<std::pair<IconPlan, IconPlan>> published;
    int written = 0;
    IconPlan::onPublish = [&](const IconPlan& before, const IconPlan& now) { published.emplace_back(before, now); };
    IconPlan::onWritten = [&] { ++written; };
    ASSERT_TRUE(first.save(false));
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(written, 1);
    IconPlan second = first;
    second.hide = {"com.b"};
    ASSERT_TRUE(second.save(true));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].first, first);
    EXPECT_EQ(published[0].second, second);
    EXPECT_EQ(written, 2);
}

// With no readable plan before the save, every entry would read as the
// person's move: nothing is carried, though the plan is written.
TEST_F(IconPlanTest, APublishingSaveOverNoReadablePlanCarriesNothing) {
    bool told = false;
    IconPlan::onPublish = [&](const IconPlan&, const IconPlan&) { told = true; };
    IconPlan plan;
    plan.show = {"com.a"};
    for (const char* before : {"", "not json"}) {
        if (*before) ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), before));
        else platform::fs::removeFile(IconPlan::path());
        ASSERT_TRUE(plan.save(true)) << before;
        EXPECT_FALSE(told) << "before: '" << before << "'";
        EXPECT_EQ(IconPlan::load(), plan);
    }
}

// An edit of the plan read with stored() is saved without reading the file
// again: what was read stands for the plan replaced, a readable one is
// published against, and no file or a damaged one (moved aside) is not.
TEST_F(IconPlanTest, AnEditOfTheStoredPlanPublishesAgainstWhatWasRead) {
    for (const auto& old : asideCopies()) platform::fs::removeFile(old);
    IconPlan first;
    first.show = {"com.a"};
    std::vector<std::pair<IconPlan, IconPlan>> published;
    IconPlan::onPublish = [&](const IconPlan& before, const IconPlan& now) { published.emplace_back(before, now); };
    struct Case {
        const char* onDisk; // "" no file
        bool readable;
    } cases[] = {{"", false}, {"not json", false}, {R"({"show":["com.a"],"hide":[],"alwaysHide":[],"source":"","importedAt":""})", true}};
    for (const Case& c : cases) {
        published.clear();
        if (*c.onDisk) ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), c.onDisk));
        else platform::fs::removeFile(IconPlan::path());
        const std::optional<IconPlan> stored = IconPlan::stored();
        EXPECT_EQ(stored.has_value(), c.readable) << c.onDisk;
        IconPlan edited = stored.value_or(IconPlan{});
        edited.hide.push_back("com.b");
        ASSERT_TRUE(edited.save(true, stored)) << c.onDisk;
        EXPECT_EQ(IconPlan::load(), edited) << c.onDisk;
        if (c.readable) {
            ASSERT_EQ(published.size(), 1u);
            EXPECT_EQ(published[0].first, first);
            EXPECT_EQ(published[0].second, edited);
        } else {
            EXPECT_TRUE(published.empty()) << c.onDisk;
        }
    }
    EXPECT_EQ(asideCopies().size(), 1u); // the damaged one
}

TEST_F(IconPlanTest, AFailedWriteChangesNothingAndIsLogged) {
    ASSERT_TRUE(platform::fs::writeAtomic(platform::fs::tempDir() + "blocker", "a file, not a folder"));
    IconPlan::pathOverride = platform::fs::tempDir() + "blocker/icon-plan.json";
    bool told = false;
    IconPlan::onPublish = [&](const IconPlan&, const IconPlan&) { told = true; };
    IconPlan::onWritten = [&] { told = true; };
    IconPlan plan;
    plan.show = {"com.a"};
    EXPECT_FALSE(plan.save(true));
    EXPECT_FALSE(told);
    EXPECT_NE(log().find("the icon plan could not be written; nothing published or carried"), std::string::npos);

    IconPlan::pathOverride.reset();
    IconPlan bad;
    bad.show = {"\xff\xfe"};
    EXPECT_FALSE(bad.save(false));
    EXPECT_NE(log().find("the icon plan could not be encoded; nothing published or carried"), std::string::npos);
    EXPECT_FALSE(platform::fs::exists(IconPlan::path()));
}

// A plan its reader would refuse as too large is never written: the last
// good plan stays and is read back whole.
TEST_F(IconPlanTest, APlanLargerThanItsReaderTakesIsNotWritten) {
    IconPlan good;
    good.show = {"com.a"};
    ASSERT_TRUE(good.save(false));
    IconPlan huge = good;
    for (int i = 0; i < 2200; ++i) huge.hide.push_back(std::string(4000, 'x') + std::to_string(i));
    ASSERT_GT(huge.encode()->size(), size_t(8) << 20);
    EXPECT_FALSE(huge.save(false));
    EXPECT_NE(log().find("more than its reader takes; the plan keeps its last saved state"), std::string::npos);
    EXPECT_EQ(IconPlan::load(), good);
}

} // namespace

// A link in the plan's place is never read through: its target's ids are not
// taken for the person's plan, and the target is left as it was.
TEST_F(IconPlanTest, APlanThatIsALinkIsNotReadThrough) {
    const std::string target = platform::fs::home() + "/someone-elses.json";
    const std::string other =
        R"({"show":["their.app"],"hide":[],"alwaysHide":[],"source":"x","importedAt":""})";
    ASSERT_TRUE(platform::fs::writeAtomic(target, other));
    platform::fs::makeDirs(platform::fs::dirName(IconPlan::path()));
    ASSERT_EQ(::symlink(target.c_str(), IconPlan::path().c_str()), 0);
    EXPECT_TRUE(IconPlan::load().isEmpty());
    IconPlan mine;
    mine.show = {"mine.app"};
    ASSERT_TRUE(mine.save(false));
    EXPECT_EQ(platform::fs::readFile(target), other);
    EXPECT_TRUE(platform::fs::isRegularFile(IconPlan::path()));
    EXPECT_EQ(IconPlan::load(), mine);
}

// The first edit, over no readable plan, is still told as one (never as a
// carry); a save that does not publish, or one over a plan, is not.
TEST_F(IconPlanTest, APublishingSaveOverNoPlanIsToldWithoutAPrevious) {
    std::vector<IconPlan> told;
    bool carried = false;
    PlanPublishHooks::overNothing = [&](const IconPlan& plan) { told.push_back(plan); };
    IconPlan::onPublish = [&](const IconPlan&, const IconPlan&) { carried = true; };
    platform::fs::removeFile(IconPlan::path());
    IconPlan plan;
    plan.hide = {"com.a"};
    ASSERT_TRUE(plan.save(false));
    EXPECT_TRUE(told.empty());
    platform::fs::removeFile(IconPlan::path());
    ASSERT_TRUE(plan.save(true));
    EXPECT_EQ(told, std::vector<IconPlan>{plan});
    EXPECT_FALSE(carried);
    ASSERT_TRUE(plan.save(true));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(carried);
}
