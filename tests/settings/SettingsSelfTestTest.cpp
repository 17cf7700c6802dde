// The settings self test and the pane renderer run in the test process with
// their lines collected: the neighbours' suites in their place (or "LEFT
// OUT"), one failing check deciding the verdict, the person's battery looks
// and plan untouched; the renderer's overflow and file-write failures.
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/View.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::SettingsWindowController;
namespace SST = orv::SettingsSelfTest;
namespace stdfs = std::filesystem;

namespace {

struct CollectedLines {
    std::vector<std::string> all;
    SST::Output out() {
        return [this](const std::string& line) { all.push_back(line); };
    }
    bool has(const std::string& line) const { return std::find(all.begin(), all.end(), line) != all.end(); }
    bool anyStarting(const std::string& prefix) const {
        return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    size_t indexOf(const std::string& prefix) const {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0) return i;
        return all.size();
    }
};

// Puts back whatever the app's wiring registered under both names; the
// picker's ink on gold as the entry point sets it.
class SettingsSelfTestRun : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        orv::presenceOnGold =
            platform::Color::dynamic(platform::Color::whiteColor(), platform::Color::srgb(0.082, 0.078, 0.059));
    }
    void TearDown() override {
        orv::presenceOnGold = savedInk_;
        restore(SST::accountGateSuite, savedAccount_);
        restore(SST::loginItemSuite, savedLogin_);
        SettingsKitTest::TearDown();
    }
    static void restore(const std::string& name, SST::Suite suite) {
        if (suite) SST::registerSuite(name, std::move(suite));
        else SST::unregisterSuite(name);
    }
    SST::Suite savedAccount_ = SST::registerSuite(SST::accountGateSuite, {});
    SST::Suite savedLogin_ = SST::registerSuite(SST::loginItemSuite, {});
    platform::Color savedInk_ = orv::presenceOnGold;
};

TEST_F(SettingsSelfTestRun, TheAppsWiringRegistersTheAccountAndLoginSuites) {
    EXPECT_TRUE(savedAccount_);
    EXPECT_TRUE(savedLogin_);
}

TEST_F(SettingsSelfTestRun, SuitesNotRegisteredAreLeftOutAndTheRestPasses) {
    SST::unregisterSuite(SST::accountGateSuite);
    SST::unregisterSuite(SST::loginItemSuite);
    CollectedLines lines;
    EXPECT_EQ(SST::run(lines.out()), 0);
    EXPECT_TRUE(lines.has("LEFT OUT the account gate's self test: not wired in this process"));
    EXPECT_TRUE(lines.has("LEFT OUT the login item's self test: not wired in this process"));
    EXPECT_FALSE(lines.anyStarting("FAIL ")) << ::testing::PrintToString(lines.all);
    ASSERT_GE(lines.all.size(), 2u);
    EXPECT_EQ(lines.all[lines.all.size() - 2], "");
    EXPECT_EQ(lines.all.back(), "ALL CHECKS PASSED");
}

TEST_F(SettingsSelfTestRun, RegisteredSuitesRunInOrderAndOneFailureDecidesTheVerdict) {
    SST::registerSuite(SST::loginItemSuite, [](const SST::Check& check) { check("login stub: fails", false); });
    SST::registerSuite(SST::accountGateSuite, [](const SST::Check& check) { check("account stub: passes", true); });
    CollectedLines lines;
    EXPECT_EQ(SST::run(lines.out()), 1);
    const size_t probes = lines.indexOf("PASS a frozen live read");
    const size_t account = lines.indexOf("PASS account stub: passes");
    const size_t login = lines.indexOf("FAIL login stub: fails");
    const size_t log = lines.indexOf("PASS the recorder actually writes to disk");
    EXPECT_LT(probes, account);
    EXPECT_LT(account, login);
    EXPECT_LT(login, log);
    EXPECT_LT(log, lines.all.size());
    EXPECT_EQ(lines.all[lines.all.size() - 2], "");
    EXPECT_EQ(lines.all.back(), "1 FAILURE(S)");
}

TEST_F(SettingsSelfTestRun, ThePersonsBatteryLooksAndPlanAreLeftAsTheyWere) {
    auto& d = platform::Defaults::standard();
    const auto layoutWas = d.get("batteryLayout"), lowWas = d.get("batteryLowPercent");
    ASSERT_TRUE(d.set("batteryLayout", platform::Value("numberOnly")));
    ASSERT_TRUE(d.remove("batteryLowPercent"));
    const auto overrideWas = orv::IconPlan::pathOverride;
    // The plan's reader takes a file only from a private folder.
    const stdfs::path own = stdfs::temp_directory_path() / ("orv-sst-plan-" + std::to_string(::getpid()));
    stdfs::create_directories(own);
    stdfs::permissions(own, stdfs::perms::owner_all);
    const stdfs::path scratch = own / "icon-plan.json";
    orv::IconPlan::pathOverride = scratch.string();
    orv::IconPlan person;
    person.show = {"x.y.z-Item-0"};
    ASSERT_TRUE(person.save(false));

    CollectedLines lines;
    (void)SST::run(lines.out());
    EXPECT_TRUE(lines.has("PASS batteryLayout reaches the module that draws the item"));
    EXPECT_EQ(d.getString("batteryLayout"), std::optional<std::string>("numberOnly"));
    const auto stored = d.persistentDomain(platform::Defaults::appDomain()).value_or(platform::ValueDict{});
    EXPECT_EQ(stored.count("batteryLowPercent"), 0u);
    // The look reads the person's preferences again afterwards.
    EXPECT_EQ(orv::BatteryLook::layout(), orv::BatteryLook::Layout::numberOnly);
    // A command-line run's own plan copy stays where it pointed.
    EXPECT_EQ(orv::IconPlan::pathOverride, std::optional<std::string>(scratch.string()));
    EXPECT_EQ(orv::IconPlan::load().show, std::vector<std::string>{"x.y.z-Item-0"});

    orv::IconPlan::pathOverride = overrideWas;
    stdfs::remove_all(own);
    if (layoutWas) d.set("batteryLayout", *layoutWas);
    else d.remove("batteryLayout");
    if (lowWas) d.set("batteryLowPercent", *lowWas);
}

class SettingsRender : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        SettingsWindowController::shared().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        folder_ = stdfs::temp_directory_path() / ("orv-settings-render-" + std::to_string(::getpid()));
        stdfs::remove_all(folder_);
        stdfs::create_directories(folder_);
    }
    void TearDown() override {
        SettingsWindowController::shared().builderOverride = nullptr;
        SettingsWindowController::shared().resetForTests();
        stdfs::remove_all(folder_);
        SettingsKitTest::TearDown();
    }
    stdfs::path folder_;
};

TEST_F(SettingsRender, AnOverflowingPaneAndFilesThatCannotBeWrittenFailTheRun) {
    // Every pane built by a stub: four blocks, the last 12.7 pt below the canvas.
    SettingsWindowController::shared().builderOverride = [](platform::ui::View& canvas) {
        const double top = canvas.bounds().height();
        for (int i = 0; i < 3; ++i) canvas.addSubview(std::make_shared<platform::ui::View>(platform::Rect{28, top - 60.0 * (i + 1), 200, 40}));
        canvas.addSubview(std::make_shared<platform::ui::View>(platform::Rect{28, -12.7, 200, 40}));
    };
    stdfs::create_symlink("/dev/null", folder_ / "light-general.png");
    { std::ofstream(folder_ / "light-clock.png") << "the person's notes"; }

    CollectedLines lines;
    EXPECT_EQ(SST::render(folder_.string(), lines.out()), 1);
    EXPECT_TRUE(lines.anyStarting("FAIL layout overflow: General: "))
        << ::testing::PrintToString(lines.all);
    EXPECT_TRUE(lines.anyStarting("FAIL light/General: not written (a link stands in its place"));
    EXPECT_TRUE(lines.has("FAIL light/Clock: not written (an existing file that is not a PNG is kept)"));
    EXPECT_TRUE(stdfs::is_symlink(folder_ / "light-general.png"));
    std::string kept;
    std::getline(std::ifstream(folder_ / "light-clock.png"), kept);
    EXPECT_EQ(kept, "the person's notes");
    // The pane's raw value, lower-cased, spaces kept.
    EXPECT_TRUE(stdfs::exists(folder_ / "light-menu bar items.png"));
    EXPECT_TRUE(stdfs::exists(folder_ / "light-account-signed-in.png"));
    // Set for exactly the signed-in render.
    EXPECT_EQ(std::getenv("ORVELLINE_RENDER_SIGNED_IN"), nullptr);
    EXPECT_FALSE(orv::PaneEnvironment::frozen());
    EXPECT_TRUE(lines.anyStarting("wrote " + folder_.string()));
    EXPECT_NE(lines.all.back(), "ALL CHECKS PASSED");
}

} // namespace
