// Still renders of the option list, the open picker and a popup, light and
// dark, compared with reviewed references within a tolerance (so a change
// of font rasterisation does not fail them). ORV_UPDATE_KIT_REFERENCES=1
// writes new references; every run leaves its images in
// <build>/menukit-renders for a person to look at.
#include "MenuKitTestSupport.hpp"

#include "QVMenuKit/Dialog.hpp"

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "tests/support/ReferenceImage.hpp"

using namespace kittest;
using namespace orv;

namespace {

void expectLooksLike(const Bitmap& actual, const std::string& name) {
    orvtest::expectLooksLike(actual, std::string(ORV_SOURCE_DIR) + "/tests/menukit/reference", name,
                             std::string(ORV_BINARY_DIR) + "/menukit-renders");
}

std::vector<QVMenuOption<int>> sampleOptions() {
    std::vector<QVMenuOption<int>> o;
    o.emplace_back("Automatic", 1, "Follows the system", "Appearance");
    o.emplace_back("Light", 2, std::nullopt, "Appearance");
    o.emplace_back("Dark", 3, std::nullopt, "Appearance");
    o.emplace_back("Compact", 4, std::nullopt, "Spacing");
    o.emplace_back("Roomy", 5, "Wider gaps between icons", "Spacing");
    o.emplace_back("Legacy layout", 6, std::nullopt, "Spacing", true);
    return o;
}

class Renders : public KitTest, public ::testing::WithParamInterface<ColorScheme> {
protected:
    std::string suffix() const { return GetParam() == ColorScheme::Dark ? "-dark" : "-light"; }
    Appearance look() const { return appearanceFor(GetParam()); }
};

TEST_P(Renders, OptionListOnItsSurface) {
    QVEnvironment env;
    env.qvStaticRender = true;
    env.colorScheme = GetParam();
    auto host = std::make_shared<QVEnvironmentHost>(env);
    auto list = std::make_shared<QVMenuList<int>>(sampleOptions(), std::optional<int>(3), "Look", [](int) {},
                                                  [] {}, false, 4, std::string("o"), std::optional<int>(5));
    const Size fit = list->fittingSize();
    auto surface = std::make_shared<QVPanelSurface>(env.colorScheme == ColorScheme::Dark
                                                        ? QVResolved{QVMenuTheme::quelmarDark(), QVMenuMaterial::solid, false}
                                                        : QVResolved{QVMenuTheme::quelmarLight(), QVMenuMaterial::solid, false});
    surface->setContent(list, 6);
    const double w = std::max(260.0, fit.width) + 12, h = fit.height + 12;
    host->setFrame(Rect(0, 0, w + 36, h + 36));
    host->setFlipped(true);
    surface->setFrame(Rect(18, 18, w, h));
    host->addSubview(surface);
    auto bmp = host->renderBitmap(2, look());
    ASSERT_TRUE(bmp);
    expectLooksLike(*bmp, "option-list" + suffix());
}

TEST_P(Renders, OpenPickerAndItsPopup) {
    parent->setAppearance(look());
    parent->setBackgroundColor(GetParam() == ColorScheme::Dark ? QVMenuTheme::quelmarDark().bg
                                                               : QVMenuTheme::quelmarLight().bg);
    int selection = 2;
    std::vector<QVMenuOption<int>> options;
    const char* cities[] = {"Amsterdam", "Berlin",  "Copenhagen", "Dublin", "Edinburgh", "Florence", "Geneva",
                            "Helsinki",  "Istanbul", "Kraków",     "Lisbon", "Madrid",    "Nice",     "Oslo"};
    for (int i = 0; i < 14; ++i) options.emplace_back(cities[i], i + 1);
    auto picker = std::make_shared<QVMenuPicker<int>>(
        "City", QVBinding<int>{[&] { return selection; }, [&](int v) { selection = v; }}, options);
    picker->setFrame(Rect(30, 340, 220, 38));
    parent->contentView()->addSubview(picker);
    click(centre(*picker));
    auto panel = QVPopupPresenter::shared().panel();
    ASSERT_TRUE(panel);
    type("n");
    key(keycode::downArrow);

    // The parent with its popup, as they stand on screen.
    const Rect area = parent->frame().unionWith(panel->frame());
    auto shot = Bitmap::make(area.size, 2);
    ASSERT_TRUE(shot);
    {
        Context ctx(*shot);
        for (const auto& w : {std::static_pointer_cast<Window>(parent), std::static_pointer_cast<Window>(panel)}) {
            auto b = w->renderBitmap(2);
            ASSERT_TRUE(b);
            const Rect f = w->frame();
            ctx.drawBitmap(*b, Rect(f.minX() - area.minX(), area.maxY() - f.maxY(), f.width(), f.height()));
        }
    }
    expectLooksLike(*shot, "open-picker" + suffix());
    auto popup = panel->renderBitmap(2);
    ASSERT_TRUE(popup);
    expectLooksLike(*popup, "popup" + suffix());
}

INSTANTIATE_TEST_SUITE_P(Schemes, Renders, ::testing::Values(ColorScheme::Light, ColorScheme::Dark),
                         [](const auto& info) { return info.param == ColorScheme::Dark ? "Dark" : "Light"; });

} // namespace

namespace {

// Dialog cards as a shown dialog draws them (in a key panel, so the focus
// ring shows): the danger fill, the focus ring on a primary button and on a
// focused field, and the stronger borders of Increase Contrast.
using DialogRenders = KitTest;

TEST_F(DialogRenders, CardsLookAsReviewed) {
    const auto none = std::optional<std::string>();
    struct Case {
        const char* name;
        QVDialogContent content;
        ColorScheme scheme;
        bool contrast;
    } cases[] = {
        {"dialog-danger-light",
         QVDialogContent("Delete this layout?", "Its rows and the icons' places in it are removed.", "Delete",
                         std::string("Keep"), true),
         ColorScheme::Light, false},
        {"dialog-focus-dark", QVDialogContent("Layout saved", "The desk layout is ready to use.", "OK", none),
         ColorScheme::Dark, false},
        {"dialog-field-dark",
         QVDialogContent("Rename the layout", "", "Rename", std::string("Cancel"), false, false,
                         QVDialogContent::Field("Name", "Desk")),
         ColorScheme::Dark, false},
        {"dialog-contrast-light",
         QVDialogContent("Quit Orvelline?", "The curtain opens and every icon shows again.", "Quit",
                         std::string("Cancel"), false, true),
         ColorScheme::Light, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayOptions::setIncreaseContrast(c.contrast);
        auto view = qvDialogView(c.content, QVMenuStyle::quelmar(), c.scheme, [](QVDialogResult) {});
        auto mounted = QVDialogWindows::mount(view, parent, true, level::normal);
        auto bmp = view->renderBitmap(2, appearanceFor(c.scheme));
        QVDialogWindows::unmount(mounted.panel, mounted.dim, parent);
        ASSERT_TRUE(bmp);
        expectLooksLike(*bmp, c.name);
    }
    DisplayOptions::setIncreaseContrast(false);
}

} // namespace
