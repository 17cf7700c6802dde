// The bridge: contrast arithmetic against a reference, the legible themes,
// the audit and its sabotage, the dialogs' wording and answers, the pop-up
// and pull-down look-alikes, the shots and the kit's previews.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "QVMenuKit/Preview.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/menukit/MenuKitTestSupport.hpp"
#include "tests/support/ReferenceImage.hpp"

using namespace kittest;
using namespace orv;
namespace MKB = orv::MenuKitBridge;
using platform::RGBA;

namespace {

// An independent reference: WCAG 2 with the 0.04045 threshold, opaque colours.
double refLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double refRatio(RGBA a, RGBA b) {
    auto L = [](RGBA c) { return 0.2126 * refLinear(c.r) + 0.7152 * refLinear(c.g) + 0.0722 * refLinear(c.b); };
    const double l1 = L(a), l2 = L(b);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

bool sameRGB(const platform::Color& a, const platform::Color& b) {
    const RGBA x = MKB::rgb(a), y = MKB::rgb(b);
    return std::abs(x.r - y.r) < 1e-9 && std::abs(x.g - y.g) < 1e-9 && std::abs(x.b - y.b) < 1e-9 &&
           std::abs(x.a - y.a) < 1e-9;
}

TEST(BridgeContrast, MatchesTheReferenceOnKnownPairs) {
    const RGBA black{0, 0, 0, 1}, white{1, 1, 1, 1};
    struct Case {
        RGBA fg, bg;
        double want;
    };
    const Case cases[] = {
        {black, white, 21},
        {white, black, 21},
        {white, white, 1},
        {{0.6, 0.6, 0.6, 1}, white, 2.849027755287037},
        {{0.04045, 0.04045, 0.04045, 1}, black, (0.04045 / 12.92 + 0.05) / 0.05}, // divided, not powered
        {{0.506, 0.385, 0.206, 1}, white, refRatio({0.506, 0.385, 0.206, 1}, white)},
        {{0.07, 0.07, 0.08, 1}, {0.847, 0.737, 0.549, 1}, refRatio({0.07, 0.07, 0.08, 1}, {0.847, 0.737, 0.549, 1})},
        {{0, 0, 0, 0}, white, 1}, // fully transparent foreground
        {{0, 0, 0, 0.5}, white, refRatio({0.5, 0.5, 0.5, 1}, white)}, // composited first
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MKB::contrast(c.fg, c.bg), c.want, 1e-12);
    }
    // The shipped golds' figures.
    EXPECT_NEAR(MKB::contrast(white, MKB::rgb(MKB::goldLight())), 5.62, 0.01);
    EXPECT_NEAR(MKB::contrast(MKB::rgb(MKB::darkInk()), MKB::rgb(MKB::gold())), 10.24, 0.01);
    EXPECT_NEAR(MKB::contrast(MKB::rgb(MKB::lightPalette().inkFaint), MKB::rgb(MKB::lightPalette().panel)), 4.54, 0.01);
    // A colour without an sRGB form reads as opaque black.
    EXPECT_EQ(MKB::rgb(platform::Color::pattern()), (RGBA{0, 0, 0, 1}));
}

TEST(BridgeContrast, ShippedThemesChooseTheirLegibleColours) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const MKB::Palette& p = dark ? MKB::darkPalette() : MKB::lightPalette();
        const QVMenuTheme t = MKB::theme(p, dark);
        EXPECT_TRUE(sameRGB(t.muted, p.inkFaint));
        EXPECT_TRUE(sameRGB(t.accent, p.accent)); // no darkening needed
        EXPECT_TRUE(sameRGB(t.onAccent, dark ? MKB::darkInk() : platform::Color::whiteColor()));
        EXPECT_TRUE(sameRGB(t.dangerInk, p.alarm));
        EXPECT_TRUE(sameRGB(t.onDanger, platform::Color::whiteColor()));
        EXPECT_NEAR(MKB::rgb(t.accentSoft).a, dark ? 0.22 : 0.14, 1e-12);
        EXPECT_EQ(t.radius, 10);
    }
    const QVMenuStyle s = MKB::style();
    EXPECT_EQ(s.brand, APP_NAME);
    EXPECT_FALSE(s.mark);
    EXPECT_EQ(s.material, QVMenuMaterial::solid);
}

TEST(BridgeContrast, AccentDarkensUntilTextOnItIsLegible) {
    // A grey between what white and the dark ink can read on.
    const platform::Color grey = platform::Color::srgb(0.48, 0.48, 0.48);
    const RGBA g = MKB::rgb(grey);
    ASSERT_LT(std::max(MKB::contrast({1, 1, 1, 1}, g), MKB::contrast(MKB::rgb(MKB::darkInk()), g)), 4.5);
    const RGBA out = MKB::rgb(MKB::legibleAccent(grey));
    EXPECT_GE(MKB::contrast({1, 1, 1, 1}, out), 4.5);
    const double steps = std::log(out.r / 0.48) / std::log(0.97);
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_GE(std::round(steps), 1);
    // The better ink: white on black, the ink on white.
    EXPECT_TRUE(sameRGB(MKB::betterInk({0, 0, 0, 1}), platform::Color::whiteColor()));
    EXPECT_TRUE(sameRGB(MKB::betterInk({1, 1, 1, 1}), MKB::darkInk()));
}

TEST(BridgeSelfTest, ReportsAndCatchesTheSabotage) {
    unsetenv("MENU_KIT_SABOTAGE");
    auto r = MKB::selftest();
    EXPECT_EQ(r.text, "selftest-menu-kit: 2 themes, 14 pairings, 0 under the bar; control 2.85:1 correctly fails");
    EXPECT_EQ(r.code, 0);
    setenv("MENU_KIT_SABOTAGE", "1", 1);
    r = MKB::selftest();
    EXPECT_EQ(r.text,
              "selftest-menu-kit: 2 themes, 14 pairings, 2 under the bar; control 2.85:1 correctly fails\n"
              "FAIL light: muted text on panel 1.00:1 < 4.5\n"
              "FAIL dark: muted text on panel 1.00:1 < 4.5");
    EXPECT_EQ(r.code, 1);
    for (const char* off : {"true", "0", ""}) {
        setenv("MENU_KIT_SABOTAGE", off, 1);
        EXPECT_EQ(MKB::selftest().code, 0) << off;
    }
    unsetenv("MENU_KIT_SABOTAGE");
}

TEST(BridgeDialogs, WordingOfTheSettingsContents) {
    EXPECT_EQ(MKB::copyArrangement({"Desk"}).title, "Copy this arrangement to your other setup?");
    const auto two = MKB::copyArrangement({"Desk monitor", "Laptop only"});
    EXPECT_EQ(two.title, "Copy this arrangement to your other 2 setups?");
    EXPECT_EQ(two.message,
              "The arrangement you are using now will replace:\n\n  \u00B7  Desk monitor\n  \u00B7  Laptop only\n\n"
              "Those arrangements are overwritten and this cannot be undone. Nothing on your bar changes until you "
              "next connect one of them.");
    EXPECT_TRUE(two.destructive);
    const auto none = MKB::copyArrangement({});
    EXPECT_EQ(none.title, "Copy this arrangement to your other 0 setups?");
    EXPECT_NE(none.message.find("replace:\n\n\n\nThose"), std::string::npos);

    EXPECT_EQ(MKB::deleteLayout("My \"Desk\"").title, "Delete \u201CMy \"Desk\"\u201D?");
    EXPECT_EQ(MKB::separatorText().field->initial, " || ");
    const auto back = MKB::putOrderBack();
    EXPECT_EQ(back.confirm, "Put back and restart Control Center");
    EXPECT_EQ(back.alternate, "Put back only");
    EXPECT_EQ(back.cancel, "Cancel");
    EXPECT_EQ(MKB::newLayout("Studio").field->initial, "Studio");
    EXPECT_EQ(MKB::renameLayout("Desk").field->placeholder, "Layout name");
}

TEST(BridgeDialogs, AnswersMapToWhatTheCallerNeeds) {
    std::vector<QVDialogContent> seen;
    QVDialogResult answer = QVDialogResult::canceled();
    auto saved = MKB::runModal;
    MKB::runModal = [&](const QVDialogContent& c, const QVMenuStyle& s, const std::shared_ptr<Window>& p) {
        seen.push_back(c);
        EXPECT_EQ(s.brand, APP_NAME);
        EXPECT_FALSE(p);
        return answer;
    };
    MKB::notice("N", "m");
    EXPECT_FALSE(seen.back().cancel);
    EXPECT_EQ(seen.back().keys().hasCancel, false);

    answer = QVDialogResult::confirmed();
    EXPECT_TRUE(MKB::confirm("C", "m", "Go", "Stop", true, false));
    EXPECT_TRUE(seen.back().destructive);
    EXPECT_FALSE(seen.back().alternate);
    answer = QVDialogResult::alternate();
    EXPECT_FALSE(MKB::confirm("C", "m", "Go", "Stop", false, false));
    answer = QVDialogResult::canceled();
    EXPECT_FALSE(MKB::confirm("C", "m", "Go", "Stop", false, false));

    answer = QVDialogResult::confirmed("");
    EXPECT_EQ(MKB::ask("A", "m", "v", "p", "OK"), std::optional<std::string>(""));
    EXPECT_EQ(seen.back().field->initial, "v");
    answer = QVDialogResult::confirmed();
    EXPECT_EQ(MKB::ask("A", "m", "v", "p", "OK"), std::optional<std::string>(""));
    answer = QVDialogResult::alternate("x");
    EXPECT_EQ(MKB::ask("A", "m", "v", "p", "OK"), std::nullopt);
    answer = QVDialogResult::canceled();
    EXPECT_EQ(MKB::ask("A", "m", "v", "p", "OK"), std::nullopt);
    MKB::runModal = saved;
}

using Bridge = KitTest;

TEST_F(Bridge, ConfirmRunsAKitDialogOverItsParent) {
    platform::MainLoop::post([] { key(keycode::escape); });
    EXPECT_FALSE(MKB::confirm("Sure?", "", "Yes", "No", false, false, parent));
    platform::MainLoop::post([] { key(keycode::returnKey); });
    EXPECT_TRUE(MKB::confirm("Sure?", "", "Yes", "No", false, false, parent));
    platform::MainLoop::post([] { key(keycode::returnKey); }); // a guarded dialog's Return cancels
    EXPECT_FALSE(MKB::confirm("Sure?", "", "Delete", "Keep", true, false, parent));
    EXPECT_TRUE(parent->isKey());
}

TEST_F(Bridge, PopUpKeepsThePopUpButtonConventions) {
    auto pop = MKB::MKPopUp::make("Fruit");
    EXPECT_EQ(pop->frame().size, (platform::Size{220, 38}));
    EXPECT_EQ(pop->indexOfSelectedItem(), -1);
    EXPECT_FALSE(pop->titleOfSelectedItem());
    EXPECT_FALSE(pop->selectedID().has_value());
    EXPECT_EQ(pop->intrinsicContentSize(), (platform::Size{150, 38}));
    pop->selectItem(5);
    EXPECT_EQ(pop->model->selected, 0);
    EXPECT_EQ(pop->indexOfSelectedItem(), -1);

    pop->addItem("Apple", std::string("a"));
    pop->addItem("Pear");
    pop->addItem("Apple", 7); // an id that is not text
    EXPECT_EQ(pop->model->titles, (std::vector<std::string>{"Apple", "Pear", "Apple"}));
    pop->selectItem(7);
    EXPECT_EQ(pop->indexOfSelectedItem(), 2);
    pop->selectItem(-3);
    EXPECT_EQ(pop->indexOfSelectedItem(), 0);
    pop->selectItem(std::string("Pear"));
    EXPECT_EQ(pop->indexOfSelectedItem(), 1);
    pop->selectItem(std::string("Apple")); // the first of duplicates
    EXPECT_EQ(pop->indexOfSelectedItem(), 0);
    pop->selectItem(std::string("Plum")); // no match: unchanged
    EXPECT_EQ(pop->indexOfSelectedItem(), 0);
    pop->select(std::nullopt); // the first without a text id
    EXPECT_EQ(pop->indexOfSelectedItem(), 1);
    pop->select(std::string("a"));
    EXPECT_EQ(pop->indexOfSelectedItem(), 0);
    EXPECT_EQ(std::any_cast<std::string>(pop->selectedID()), "a");
    pop->select(std::string("zz"));
    EXPECT_EQ(pop->indexOfSelectedItem(), 0);

    // Natural width: widest title + 62, up to the next point, within the bounds.
    const double apple = platform::text::width("Apple", platform::Font::system(15));
    EXPECT_EQ(pop->intrinsicContentSize().width, std::max(150.0, std::ceil(apple + 62)));
    pop->fit(200);
    EXPECT_EQ(pop->frame().size, (platform::Size{200, 38}));
    pop->fit(500);
    EXPECT_EQ(pop->frame().size.width, 360);
    pop->addItem(std::string(60, 'W'));
    EXPECT_EQ(pop->intrinsicContentSize().width, 360);

    pop->removeAllItems();
    EXPECT_EQ(pop->numberOfItems(), 0);
    EXPECT_TRUE(pop->model->titles.empty());
}

TEST_F(Bridge, APickSelectsAndSendsTheActionWithThePopUpAsSender) {
    auto pop = MKB::MKPopUp::make("Fruit");
    pop->addItems({"Apple", "Pear", "Plum"});
    pop->setFrameOrigin({30, 300});
    parent->contentView()->addSubview(pop);
    parent->contentView()->layoutSubtreeIfNeeded();
    auto* picker = pop->host->picker();
    ASSERT_TRUE(picker);

    // Without an action a pick only selects.
    click(centre(*picker));
    ASSERT_TRUE(picker->isOpen());
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(pop->indexOfSelectedItem(), 1);

    std::vector<int> sent;
    pop->action = [&](MKB::MKPopUp& sender) { sent.push_back(sender.indexOfSelectedItem()); };
    click(centre(*picker));
    key(keycode::end);
    key(keycode::returnKey);
    EXPECT_EQ(sent, std::vector<int>{2});
    EXPECT_EQ(pop->titleOfSelectedItem(), "Plum");

    pop->setEnabled(false);
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(pop->indexOfSelectedItem(), 2);
    click(centre(*picker));
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(Bridge, PullDownAndAttachedMenusOpenTheKitMenu) {
    int ran = 0;
    std::vector<QVMenuSection> sections{
        QVMenuSection({QVMenuAction("Go", std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt,
                                    [&] { ++ran; })})};
    auto pull = MKB::pullDown("Add\u2026", "Add element", sections, Rect(30, 300, 108, 26));
    parent->contentView()->addSubview(pull);
    parent->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(pull->accessibilityLabel(), "Add element");
    click(centre(*pull));
    ASSERT_TRUE(pull->field->menu()->isOpen());
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(ran, 1);

    int buttonActions = 0;
    auto button = platform::ui::Button::push("More", [&](platform::ui::Control&) { ++buttonActions; });
    button->setFrameOrigin({300, 300});
    parent->contentView()->addSubview(button);
    MKB::attachMenu(*button, "More", sections);
    parent->contentView()->layoutSubtreeIfNeeded();
    EXPECT_FALSE(button->action);
    const Rect corner = button->convertRectToScreen(Rect(2, 2, 2, 2));
    click({corner.midX(), corner.midY()});
    auto* cover = dynamic_cast<MKB::MKMenuHost*>(button->subviews().back().get());
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->field->menu()->isOpen());
    key(keycode::escape);
    EXPECT_EQ(buttonActions, 0);
    EXPECT_EQ(ran, 1);
}

// The pull-down face is 26 points high across the whole width, centred in a
// taller host; an invisible cover takes the whole host.
TEST_F(Bridge, APullDownFaceIs26PointsHighInATallerHost) {
    std::vector<QVMenuSection> sections{QVMenuSection({QVMenuAction("Go")})};
    auto pull = MKB::pullDown("Add\u2026", "Add element", sections, Rect(30, 300, 140, 44));
    parent->contentView()->addSubview(pull);
    parent->contentView()->layoutSubtreeIfNeeded();
    const Rect face = pull->field->menu()->frame();
    EXPECT_EQ(face.height(), 26);
    EXPECT_EQ(face.width(), 140);
    EXPECT_EQ(face.midY(), 22);
    EXPECT_EQ(pull->field->menu()->label()->frame().height(), 26);

    auto cover = std::make_shared<MKB::MKMenuHost>(Rect(30, 100, 140, 44), "More", sections, std::nullopt);
    parent->contentView()->addSubview(cover);
    parent->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(cover->field->menu()->frame().height(), 44);
}

TEST_F(Bridge, ShotsAreWrittenLightThenDarkWithTheDialogsFirst) {
    const std::string dir = platform::fs::home() + "/shots";
    const auto out = MKB::writeShots(dir);
    EXPECT_TRUE(out.failures.empty());
    const size_t fixtures = MKB::shotDialogs().size() + MKB::shotMenus().size();
    ASSERT_EQ(out.written.size(), 2 * fixtures);
    EXPECT_EQ(out.written[0], dir + "/separator-text-light.png");
    EXPECT_EQ(out.written[1], dir + "/separator-text-dark.png");
    EXPECT_EQ(out.written[2 * MKB::shotDialogs().size()], dir + "/field-first-day-of-the-week-light.png");
    for (const auto& p : out.written) {
        EXPECT_TRUE(platform::Bitmap::readPNG(p)) << p;
    }

    const auto rel = MKB::writeShots("relative");
    EXPECT_TRUE(rel.written.empty());
    EXPECT_EQ(rel.failures.size(), 2 * fixtures);
}

TEST_F(Bridge, PopUpFixtureSelectsTheLongestTitle) {
    for (const auto& [name, view] : MKB::shotMenus()) {
        if (name != "field-weather-source") continue;
        auto* field = dynamic_cast<MKB::PopUpField*>(view.get());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->model->selected, 1);
        EXPECT_EQ(field->frame().size, (platform::Size{320, 38}));
        return;
    }
    FAIL() << "no weather source fixture";
}

// Renders a preview under a host of the style and scheme; false when nothing drew.
bool renders(const std::shared_ptr<QVPreviewStyled>& preview, ColorScheme scheme, const std::string& path) {
    QVEnvironment env;
    env.qvMenuStyle = MKB::style();
    env.colorScheme = scheme;
    auto host = std::make_shared<QVEnvironmentHost>(env);
    host->setFlipped(true);
    host->addSubview(preview);
    const platform::Size s = preview->fittingSize();
    if (s.width <= 0 || s.height <= 0) return false;
    host->setFrame(Rect(0, 0, s.width + 40, s.height + 40));
    host->layer().backgroundColor = (scheme == ColorScheme::Dark ? MKB::darkPalette() : MKB::lightPalette()).bg;
    preview->setFrame(Rect(20, 20, s.width, s.height));
    return bool(host->writePNG(path));
}

TEST_F(Bridge, EveryPreviewBuiltNowRendersInLightAndDark) {
    std::vector<QVMenuSection> sections{
        QVMenuSection({QVMenuAction("Move left", std::nullopt, std::string("arrow.left"), false, true),
                       QVMenuAction("Move right", std::nullopt, std::string("arrow.right"), false, false,
                                    std::string("\u2318R"))},
                      std::string("Weather")),
        QVMenuSection({QVMenuAction("Delete", std::nullopt, std::nullopt, true),
                       QVMenuAction("More", std::nullopt, std::nullopt, false, false, std::nullopt,
                                    std::vector<QVMenuSection>{})})};
    std::vector<QVMenuOption<int>> options{{"Automatic", 0}, {"National Weather Service", 1}, {"Other", 2}};
    const QVDialogContent content("Rename layout", "Every Mac on this layout shows the new name.", "Rename",
                                  std::string("Cancel"), false, false, QVDialogContent::Field("Layout name", "Desk"));
    const std::vector<std::pair<std::string, std::function<std::shared_ptr<QVPreviewStyled>()>>> builders{
        {"menu", [&] { return QVMenuKitPreview::menu<int>("Source", options, 0, 1, std::nullopt, 250); }},
        {"actions", [&] { return QVMenuKitPreview::actions(sections, "Weather", std::string("Move right")); }},
        {"contextMenu", [&] { return QVMenuKitPreview::contextMenu(sections, std::string("Weather"), true); }},
        {"dialog", [&] { return QVMenuKitPreview::dialog(content); }},
        {"sheetMenu", [&] { return QVMenuKitPreview::sheetMenu<int>("Source", options, 1); }},
        {"sheetActions", [&] { return QVMenuKitPreview::sheetActions(sections); }},
        {"dialogCard", [&] { return QVMenuKitPreview::dialogCard(content); }},
        {"field", [&] { return QVMenuKitPreview::field("9:30pm", false, true, true); }},
    };
    const std::string dir = platform::fs::home() + "/previews/";
    for (const auto& [name, make] : builders)
        for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
            const std::string path = dir + name + (scheme == ColorScheme::Dark ? "-dark.png" : "-light.png");
            EXPECT_TRUE(renders(make(), scheme, path)) << path;
            EXPECT_TRUE(platform::Bitmap::readPNG(path)) << path;
        }
    if (const char* keep = std::getenv("ORV_KEEP_PREVIEWS")) {
        for (const auto& n : platform::fs::listNames(dir)) {
            ASSERT_TRUE(platform::fs::writeAtomic(std::string(keep) + "/" + n, *platform::fs::readFile(dir + n)));
        }
    }
}

TEST_F(Bridge, MenuPreviewShowsTheLabelForAnUnknownSelectionAndKeepsTheListWide) {
    auto preview = QVMenuKitPreview::menu<int>("Pick one", {{"A", 1}, {"B", 2}}, 9, std::nullopt, std::nullopt, 180);
    QVEnvironment env;
    env.qvMenuStyle = MKB::style();
    auto host = std::make_shared<QVEnvironmentHost>(env);
    host->addSubview(preview);
    preview->setFrame(Rect({0, 0}, preview->fittingSize()));
    preview->layoutSubtreeIfNeeded();
    QVFieldFace* face = nullptr;
    platform::ui::View* surface = nullptr;
    preview->visit([&](platform::ui::View& v) {
        if (!face) face = dynamic_cast<QVFieldFace*>(&v);
        if (!surface && dynamic_cast<QVPanelSurface*>(&v)) surface = &v;
        return true;
    });
    ASSERT_TRUE(face);
    ASSERT_TRUE(surface);
    EXPECT_EQ(face->text, "Pick one");
    EXPECT_FALSE(face->placeholder);
    EXPECT_EQ(face->frame().width(), 180);
    EXPECT_EQ(surface->frame().width(), 220);
    EXPECT_TRUE(qvEnvironment(*face).qvStaticRender);
}

// The date previews as the shot renderer draws them, light and dark,
// compared with reviewed references (renewed with ORV_UPDATE_KIT_REFERENCES=1).
using BridgeRenders = KitTest;

TEST_F(BridgeRenders, CalendarPreviewsLookAsReviewed) {
    const std::string dir = platform::fs::home() + "/calendar-shots";
    const auto out = MKB::writeShots(dir);
    EXPECT_TRUE(out.failures.empty());
    int compared = 0;
    for (const std::string name : {"calendar-date", "calendar-date-time", "sheet-calendar"})
        for (const std::string scheme : {"-light", "-dark"}) {
            auto shot = platform::Bitmap::readPNG(dir + "/" + name + scheme + ".png");
            ASSERT_TRUE(shot) << name << scheme;
            orvtest::expectLooksLike(*shot, std::string(ORV_SOURCE_DIR) + "/tests/kit/reference", name + scheme,
                                     std::string(ORV_BINARY_DIR) + "/kit-renders");
            ++compared;
        }
    EXPECT_EQ(compared, 6);
}

} // namespace
