// The pictures of the system's permission dialogs the wizard's pages show:
// our own drawing of the dialog on this simulated Mac, shipped in both
// appearances. `ORV_UPDATE_DIALOG_PICTURES=1` draws the shipped files anew.
#include <gtest/gtest.h>

#include <filesystem>

#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/permissions/ConfigLint.hpp"
#include "Orvelline/permissions/WizardBrand.hpp"
#include "Orvelline/wizard/WizardLayout.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "tests/support/ReferenceImage.hpp"

namespace orv::dialog_picture_tests {

using platform::Color;
using platform::Font;
using platform::FontWeight;

const std::string kShipped = std::string(ORV_SOURCE_DIR) + "/Orvelline/permissions/Resources";

struct Dialog {
    std::string name;
    std::string title;
    std::string body;
};

const Dialog kDialogs[] = {
    {"PermissionDialog-accessibility", "\u201COrvelline\u201D would like to control this computer using accessibility features.",
     "Grant access to this application in Privacy & Security settings, located in System Settings."},
    {"PermissionDialog-screen", "\u201COrvelline\u201D would like to record this computer\u2019s screen.",
     "Grant access to this application in Privacy & Security settings, located in System Settings."},
};

std::optional<platform::Bitmap> draw(const Dialog& d, bool dark) {
    const Color panel = dark ? Color::white(0.19) : Color::white(0.95);
    const Color ink = dark ? Color::white(0.93) : Color::white(0.1);
    const Color quiet = dark ? Color::white(0.68) : Color::white(0.35);
    const Color button = dark ? Color::white(0.32) : Color::white(0.86);
    const Color accent = Color::srgb(0.0, 0.48, 1.0);
    const auto centred = platform::TextAlignment::Center;
    auto buttonNode = [&](const std::string& title, const Color& fill, const Color& text) {
        return WizardNode::text(title, Font::system(13, FontWeight::Medium), text, centred)
            ->padding(WizardEdges{5, 8, 5, 8})
            ->fillWidth()
            ->background(fill, 6);
    };
    auto body = WizardNode::column(
        10, WizardAlign::center,
        {WizardNode::item({52, 52}, [] { return QVWizardBrand::appIconMark(52)(false); }),
         WizardNode::text(d.title, Font::system(13, FontWeight::Bold), ink, centred),
         WizardNode::text(d.body, Font::system(11), quiet, centred), WizardNode::spacer(4),
         buttonNode("Open System Settings", accent, Color::white(1)), buttonNode("Deny", button, ink)});
    auto root = body->padding(WizardEdges::all(18))->background(panel, 12);
    auto page = std::make_shared<WizardPageView>();
    page->setContent(WizardNode::column(0, WizardAlign::center, {root})->padding(WizardEdges::all(6)));
    page->setFrame({0, 0, 272, 296});
    page->layoutSubtreeIfNeeded();
    return page->renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
}

TEST(DialogPictures, BothDialogsShipInBothAppearances) {
    for (const auto& d : kDialogs)
        for (bool dark : {false, true}) {
            auto shot = draw(d, dark);
            ASSERT_TRUE(shot) << d.name;
            orvtest::expectLooksLike(*shot, kShipped, d.name + (dark ? "-dark" : "-light"),
                                     ORV_BINARY_DIR "/wizard-renders", "ORV_UPDATE_DIALOG_PICTURES");
        }
}

TEST(DialogPictures, TheProductsListMeetsTheBarWithTheShippedPictures) {
    std::vector<QVPermissionConfig> configs;
    for (const auto& p : OrvellinePermissionWizard::permissions()) configs.emplace_back(p);
    const auto findings = QVPermissionConfigLint::check(configs, [](const std::string& name, bool dark) {
        return std::filesystem::exists(kShipped + "/" + name + (dark ? "-dark" : "-light") + ".png");
    });
    for (const auto& f : findings) ADD_FAILURE() << f.description();
}

} // namespace orv::dialog_picture_tests
