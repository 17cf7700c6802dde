// The wizard pages' texts: the ask line, the subtitles, what is still off,
// the footnotes; the brand's fallbacks; the style choice.
#include <gtest/gtest.h>

#include "Orvelline/wizard/ChecklistScreen.hpp"
#include "Orvelline/wizard/DoneScreen.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/wizard/SummaryScreen.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace wizard_texts_tests {

using orv::ChecklistScreen;
using orv::DoneScreen;
using orv::QVPermission;
using orv::QVResolvedBrand;
using orv::QVWizardBrand;
using wizardtest::permission;

platform::RGBA rgba(const platform::Color& c) { return c.resolve(platform::Appearance::aqua()).value(); }

void expectColor(const platform::Color& c, double r, double g, double b, double a = 1) {
    const auto v = rgba(c);
    EXPECT_NEAR(v.r, r, 1e-9);
    EXPECT_NEAR(v.g, g, 1e-9);
    EXPECT_NEAR(v.b, b, 1e-9);
    EXPECT_NEAR(v.a, a, 1e-9);
}

TEST(WizardTexts, AskLineCountsAndSpellsPermissions) {
    struct Case {
        int required, optional;
        const char* expected;
    };
    const Case cases[] = {
        {2, 0, "needs two permissions from macOS. Here is what each one is for."},
        {1, 1, "needs one permission from macOS, and one more is optional. Here is what each one is for."},
        {1, 0, "needs one permission from macOS. Here is what it is for."},
        {3, 2, "needs three permissions from macOS, and two more are optional. Here is what each one is for."},
        {0, 0, "needs zero permissions from macOS. Here is what each one is for."},
        {0, 2, "works better with two optional permissions from macOS. Here is what each one adds."},
        {12, 0, "needs 12 permissions from macOS. Here is what each one is for."},
        {1, 10, "needs one permission from macOS, and 10 more are optional. Here is what each one is for."},
    };
    for (const auto& c : cases) EXPECT_EQ(ChecklistScreen::askLine(c.required, c.optional), c.expected);

    const std::string onlyOptional = ChecklistScreen::askLine(0, 1);
    EXPECT_EQ(onlyOptional, "works better with one optional permission from macOS. Here is what it adds.");
    EXPECT_EQ(onlyOptional.find("needs"), std::string::npos);
}

TEST(WizardTexts, ChecklistSubtitleLeadsWithTheSummaryOrTheName) {
    auto product = wizardtest::product();
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 3, 2, false),
              "Orvelline needs one permission from macOS, and two more are optional. Here is what each one is for.");
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 1, 3, false),
              "Orvelline works better with three optional permissions from macOS. Here is what each one adds.")
        << "more optional than declared never counts below zero required";
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 2, 0, true),
              "Take each step below in order; each one turns Done by itself.");

    product.summaryLead = " \n  \t";
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 2, 0, false),
              "Orvelline needs two permissions from macOS. Here is what each one is for.")
        << "a lead of spaces is absent";
    product.summaryLead = "  Orvelline tidies your menu bar. \n";
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 2, 0, false),
              "Orvelline tidies your menu bar. It needs two permissions from macOS. Here is what each one is for.");
    EXPECT_EQ(ChecklistScreen::subtitleText(product, 2, 0, true),
              "Orvelline tidies your menu bar. Take each step below in order; each one turns Done by itself.");
}

TEST(WizardTexts, SummarySubtitleAndFootnote) {
    const QVResolvedBrand brand(orv::OrvellinePermissionWizard::brand(), false);
    orv::SummaryScreen s{brand, wizardtest::product(), wizardtest::productShaped(), {}, {}, {}};
    EXPECT_EQ(s.subtitle(),
              "Orvelline needs one permission from macOS, and two more are optional. Here is what each one is for.");
    EXPECT_EQ(s.footnote(), "You can change any of these later in System Settings, or from Orvelline Settings.");

    s.permissions = {permission("a", "A", "", wizardtest::kAccessibilityPane),
                     permission("b", "B", "", wizardtest::kScreenPane),
                     permission("c", "C", "", wizardtest::kLocationPane)};
    s.product.summaryLead = "  Orvelline keeps the bar tidy.  ";
    s.product.reopenHint = "the logo's menu";
    EXPECT_EQ(s.subtitle(),
              "Orvelline keeps the bar tidy. It needs three permissions from macOS. Here is what each one is for.");
    EXPECT_EQ(s.footnote(), "You can change any of these later in System Settings, or from the logo's menu.");
}

TEST(WizardTexts, StillOffLineNamesWhatIsOffAndItsCost) {
    const auto req = [](const std::string& t) { return permission(t, t, "", wizardtest::kAccessibilityPane); };
    const auto opt = [](const std::string& t, std::optional<std::string> cost = std::nullopt) {
        return permission(t, t, "", wizardtest::kScreenPane, true, std::move(cost));
    };
    struct Case {
        std::vector<QVPermission> off;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Orvelline works now.  are still off. You can turn them on any time."},
        {{req("Accessibility")},
         "Orvelline needs Accessibility to work. Go back to turn it on, or turn it on any time later."},
        {{req("Accessibility"), opt("Location"), req("Input Monitoring")},
         "Orvelline needs Accessibility and Input Monitoring to work. Go back to turn them on, or turn them on any "
         "time later."},
        {{opt("Location", "  Weather uses the place you pick.\n")},
         "Orvelline works now. Location is still off. Weather uses the place you pick."},
        {{opt("Location", " \n ")}, "Orvelline works now. Location is still off. You can turn it on any time."},
        {{opt("Screen Recording", "Plain tiles."), opt("Location", "No local weather.")},
         "Orvelline works now. Screen Recording and Location are still off. You can turn them on any time."},
        {{opt("A"), opt("B"), opt("C")}, "Orvelline works now. A, B, and C are still off. You can turn them on any time."},
    };
    for (const auto& c : cases) EXPECT_EQ(DoneScreen::stillOffLine(c.off, "Orvelline"), c.expected);
}

TEST(WizardTexts, DonePageTitleSubtitleAndFootnote) {
    const QVResolvedBrand brand(orv::OrvellinePermissionWizard::brand(), false);
    DoneScreen d{brand, wizardtest::product(), {{"accessibility", true}, {"screen", true}, {"location", true}},
                 wizardtest::productShaped(), {}};
    EXPECT_EQ(d.title(), "All set.");
    EXPECT_EQ(d.subtitle(), "Orvelline has everything it needs.");

    d.granted.erase("location");
    ASSERT_EQ(d.outstanding().size(), 1u) << "a missing reading counts as off";
    EXPECT_EQ(d.title(), "Ready when you are.");
    EXPECT_EQ(d.subtitle(),
              "Orvelline works now. Location is still off. Weather uses the place you pick instead of where you are.");

    const std::string nbsp = "\u00A0";
    EXPECT_EQ(d.footnote(), "Change these any time from Orvelline Settings, or in System Settings" + nbsp +
                                "›" + nbsp + "Privacy" + nbsp + "&" + nbsp + "Security.");
    size_t count = 0;
    for (size_t at = d.footnote().find(nbsp); at != std::string::npos; at = d.footnote().find(nbsp, at + 1)) ++count;
    EXPECT_EQ(count, 4u);
    d.product.reopenHint = "the logo's menu";
    EXPECT_EQ(d.footnote().rfind("Change these any time from the logo's menu, or in System", 0), 0u);
}

TEST(WizardBrand, OptionalMakersFallBackToTheMutedInk) {
    const auto c = [](double v) { return [v](bool) { return platform::Color::srgb(v, v, v); }; };
    QVWizardBrand bare(c(0.2), c(0.1), c(0.4), {}, c(1.0), {}, {});
    for (bool dark : {false, true}) {
        const QVResolvedBrand r(bare, dark);
        expectColor(r.card, 0.4, 0.4, 0.4, 0.06);
        expectColor(r.tag, 0.4, 0.4, 0.4, 0.14);
        expectColor(r.tagInk, 0.4, 0.4, 0.4);
        expectColor(r.quiet, 0.4, 0.4, 0.4, 0.5);
        EXPECT_FALSE(r.ground || r.cardLine || r.groundTop);
        EXPECT_EQ(rgba(r.accentText), rgba(r.accent)) << "no accentText: the accent";
    }

    QVWizardBrand faint = bare;
    faint.inkFaint = [](bool) { return platform::Color::srgb(0.3, 0.5, 0.7, 0.8); };
    const QVResolvedBrand f(faint, false);
    expectColor(f.tagInk, 0.3, 0.5, 0.7, 0.8);
    expectColor(f.quiet, 0.3, 0.5, 0.7, 0.8);
}

TEST(WizardBrand, ProductBrandHasItsTableValues) {
    const auto& brand = orv::OrvellinePermissionWizard::brand();
    const QVResolvedBrand light(brand, false), dark(brand, true);
    expectColor(light.accent, 0.506, 0.385, 0.206);
    expectColor(dark.accent, 0.847, 0.737, 0.549);
    expectColor(light.ink, 0.11, 0.11, 0.11);
    expectColor(dark.ink, 0.93, 0.93, 0.93);
    expectColor(light.inkMuted, 0.314, 0.314, 0.314);
    expectColor(dark.inkMuted, 0.824, 0.824, 0.824);
    ASSERT_TRUE(light.ground && dark.ground);
    expectColor(*light.ground, 0.97, 0.97, 0.97);
    expectColor(*dark.ground, 0.086, 0.078, 0.059);
    expectColor(light.onAccent, 1, 1, 1);
    EXPECT_EQ(rgba(dark.onAccent), rgba(*dark.ground));
    EXPECT_EQ(rgba(light.accentText), rgba(light.accent));
    expectColor(light.card, 0.314, 0.314, 0.314, 0.06);
    EXPECT_FALSE(light.cardLine || light.groundTop);
    ASSERT_TRUE(light.mark && dark.mark);
    EXPECT_EQ(light.mark->fittingSize().width, 26);
}

TEST(WizardStyle, EnvironmentThenDefaultsThenTheAppsChoice) {
    orvtest::ScopedEnv noEnv("QV_PERMISSION_WIZARD_STYLE", "");
    auto& defaults = platform::Defaults::standard();
    const auto saved = orv::QVWizardStyle::appPreference;
    EXPECT_EQ(orv::QVWizardStyle::current(), orv::QVWizardStyle::checklist);
    orv::QVWizardStyle::appPreference = orv::QVWizardStyle::stepper;
    EXPECT_EQ(orv::QVWizardStyle::current(), orv::QVWizardStyle::stepper);
    ASSERT_TRUE(defaults.set("QVPermissionWizardStyle", platform::Value(std::string("checklist"))));
    EXPECT_EQ(orv::QVWizardStyle::current(), orv::QVWizardStyle::checklist);
    {
        orvtest::ScopedEnv env("QV_PERMISSION_WIZARD_STYLE", "stepper");
        EXPECT_EQ(orv::QVWizardStyle::current(), orv::QVWizardStyle::stepper);
    }
    {
        orvtest::ScopedEnv env("QV_PERMISSION_WIZARD_STYLE", "Checklist");
        ASSERT_TRUE(defaults.set("QVPermissionWizardStyle", platform::Value(std::string("STEPPER"))));
        EXPECT_EQ(orv::QVWizardStyle::current(), orv::QVWizardStyle::stepper) << "words match exactly";
    }
    EXPECT_FALSE(orv::QVWizardStyle::fromRaw("Checklist"));
    defaults.remove("QVPermissionWizardStyle");
    orv::QVWizardStyle::appPreference = saved;
}

} // namespace wizard_texts_tests
