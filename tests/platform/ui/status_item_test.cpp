// Status items: layout on the in-process bar, names, visibility, removal
// and release, presses, menus, pictures, and what a host is told.
#include "UiTestSupport.hpp"

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/StatusBar.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

using StatusItems = uitest::UiTest;

Image square(double w, double h) {
    auto img = Image::withHandler({w, h}, false, [](Context&, const Rect&) { return true; });
    return *img;
}

TEST_F(StatusItems, ItemsPackRightToLeftOnTheNotchedBar) {
    auto& bar = StatusBar::system();
    auto a = bar.statusItem(StatusItem::variableLength);
    a->button()->setImage(square(18, 18));
    auto b = bar.statusItem(StatusItem::squareLength);
    auto c = bar.statusItem(8);
    auto zero = bar.statusItem(0);
    auto d = bar.statusItem(StatusItem::variableLength);
    d->button()->setTitle("12:30");

    // Bar: 37 pt at the top of (0, 0, 1512, 982); cursor from 1504.
    const double top = 982 - 37;
    EXPECT_EQ(a->window()->frame(), (Rect{1504 - 30 - 6, top, 42, 37}));      // 18 + 2 * 6 wide
    EXPECT_EQ(b->window()->frame(), (Rect{1504 - 30 - 12 - 34 - 6, top, 46, 37})); // square: 22 + 12
    const double cLeft = 1504 - 30 - 12 - 34 - 12 - 8;
    EXPECT_EQ(c->window()->frame(), (Rect{cLeft - 6, top, 20, 37}));
    EXPECT_EQ(zero->window()->frame().width(), 0);
    // The zero-width item adds no gap: d sits right after c.
    const double dWidth = d->button()->intrinsicContentSize().width + 12;
    EXPECT_NEAR(d->window()->frame().maxX(), cLeft - 12 + 6, 1e-9);
    EXPECT_NEAR(d->window()->frame().width(), dWidth + 12, 1e-9);
    // The button fills its window.
    EXPECT_EQ(a->button()->frame(), (Rect{0, 0, 42, 37}));
    EXPECT_EQ(a->window()->level(), level::status);
    EXPECT_DOUBLE_EQ(bar.thickness(), 24);

    // A length change moves the items left of it.
    const double before = b->window()->frame().minX();
    a->setLength(100);
    EXPECT_DOUBLE_EQ(b->window()->frame().minX(), before - (100 - 30));
}

TEST_F(StatusItems, UnnamedItemsAreNumberedAndNamedOnesKeepTheirName) {
    auto& bar = StatusBar::system();
    auto a = bar.statusItem(StatusItem::variableLength);
    auto b = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    auto c = bar.statusItem(StatusItem::variableLength);
    EXPECT_EQ(a->autosaveName(), "Item-0");
    EXPECT_EQ(b->autosaveName(), "orvelline.logo");
    EXPECT_EQ(c->autosaveName(), "Item-1");
    c->setAutosaveName("orvelline.clock");
    EXPECT_EQ(bar.itemNamed("orvelline.clock"), c);
    EXPECT_EQ(c->record().identifier, "orvelline.clock");
}

TEST_F(StatusItems, VisibilityHidesTheWindowAndIsRememberedByName) {
    auto& bar = StatusBar::system();
    auto a = bar.statusItem(20, "orvelline.weather");
    auto b = bar.statusItem(20, "orvelline.clock");
    const double bRight = b->window()->frame().maxX();
    a->setVisible(false);
    EXPECT_FALSE(a->window()->isVisible());
    EXPECT_FALSE(bar.press(a->handle()));
    EXPECT_DOUBLE_EQ(b->window()->frame().maxX(), bRight + 32) << "items close the gap";
    // Re-created under the same name, it starts hidden.
    bar.removeStatusItem(a);
    auto again = bar.statusItem(20, "orvelline.weather");
    EXPECT_FALSE(again->isVisible());
    again->setVisible(true);
    EXPECT_TRUE(again->window()->isVisible());
}

TEST_F(StatusItems, RemovingOrReleasingTakesTheItemOffTheBar) {
    auto& bar = StatusBar::system();
    auto keep = bar.statusItem(20, "keep");
    auto gone = bar.statusItem(20, "gone");
    std::weak_ptr<StatusBarButton> button = gone->button();
    EXPECT_EQ(bar.items().size(), 2u);
    gone.reset(); // the app let go of it
    EXPECT_EQ(bar.items().size(), 1u);
    EXPECT_EQ(bar.itemNamed("gone"), nullptr);
    EXPECT_EQ(button.lock(), nullptr);
    bar.removeStatusItem(keep);
    EXPECT_TRUE(keep->isRemoved());
    EXPECT_TRUE(bar.items().empty());
    EXPECT_FALSE(keep->window()->isVisible());
    keep->setVisible(false); // changes after removal reach nobody
    keep->button()->setTitle("x");
}

TEST_F(StatusItems, PressesRunTheActionOrPopTheMenu) {
    auto& bar = StatusBar::system();
    auto item = bar.statusItem(StatusItem::variableLength, "orvelline.logo");
    std::vector<std::string> seen;
    item->button()->action = [&](Control&) {
        auto e = Application::shared().currentEvent();
        seen.push_back(e ? "action on " + std::to_string(int(e->type)) : "action without event");
    };
    item->button()->sendActionOn = mask::leftMouseDown | mask::rightMouseDown;
    EXPECT_TRUE(bar.press(item->handle()));
    EXPECT_TRUE(bar.press(item->handle(), 1));
    EXPECT_EQ(seen, (std::vector<std::string>{"action on 1", "action on 3"}));

    auto menu = Menu::make("logo");
    menu->addItem("Quit", [&](MenuItem&) { seen.push_back("quit"); });
    item->setMenu(menu);
    MenuTracking::script(MenuTracking::pick("Quit"));
    EXPECT_TRUE(bar.press(item->handle()));
    EXPECT_EQ(seen.back(), "quit");
    // The menu hangs from the button's bottom-left on the screen.
    const Rect w = item->window()->frame();
    EXPECT_EQ(MenuTracking::last()->location, w.origin);
    EXPECT_FALSE(bar.press(9999));
}

class RecordingHost : public StatusBarHost {
public:
    std::vector<std::string> calls;
    std::vector<StatusItemRecord> records;
    StatusItemAdded addItem(const StatusItemRecord& r) override {
        calls.push_back("add " + r.autosaveName);
        records.push_back(r);
        return {StatusItemHandle(100 + records.size()), r.autosaveName.empty() ? "Item-7" : r.autosaveName, true};
    }
    void updateItem(StatusItemHandle h, const StatusItemRecord& r) override {
        calls.push_back("update " + std::to_string(h));
        records.push_back(r);
    }
    StatusItemAdded renameItem(StatusItemHandle h, const StatusItemRecord& r) override {
        calls.push_back("rename " + r.autosaveName);
        return {h, r.autosaveName, false};
    }
    void removeItem(StatusItemHandle h) override { calls.push_back("remove " + std::to_string(h)); }
    std::optional<Rect> itemWindowFrame(StatusItemHandle h) const override {
        return Rect(double(h), 945, 40, 37);
    }
};

TEST_F(StatusItems, AHostIsToldEveryChangeAndPlacesTheWindows) {
    auto& bar = StatusBar::system();
    auto early = bar.statusItem(StatusItem::variableLength, "early");
    auto host = std::make_shared<RecordingHost>();
    bar.setHost(host);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"add early"}));
    EXPECT_EQ(early->window()->frame(), (Rect{101, 945, 40, 37}));

    auto item = bar.statusItem(StatusItem::squareLength);
    EXPECT_EQ(item->autosaveName(), "Item-7");
    host->calls.clear();
    auto img = symbols::symbol("gearshape", 16);
    ASSERT_TRUE(img);
    item->button()->setImage(*img);
    item->button()->setToolTip("Orvelline");
    item->button()->setAccessibilityLabel("Orvelline menu");
    item->setVisible(false);
    EXPECT_EQ(host->calls.size(), 4u);
    const auto& last = host->records.back();
    EXPECT_EQ(last.toolTip, "Orvelline");
    EXPECT_EQ(last.description, "Orvelline menu");
    EXPECT_FALSE(last.visible);
    EXPECT_DOUBLE_EQ(last.length, StatusItem::squareLength);
    EXPECT_DOUBLE_EQ(last.contentWidth, img->size().width);
    EXPECT_GT(last.artVersion, host->records[host->records.size() - 2].artVersion);

    host->calls.clear();
    early->setAutosaveName("renamed");
    EXPECT_EQ(host->calls, (std::vector<std::string>{"rename renamed"}));
    EXPECT_FALSE(early->isVisible()) << "the host's stored visibility for the new name wins";
    item.reset();
    EXPECT_EQ(host->calls.back(), "remove 102");
}

TEST_F(StatusItems, ThePictureIsTheButtonDrawnAtScaleTwo) {
    auto& bar = StatusBar::system();
    auto item = bar.statusItem(StatusItem::variableLength);
    auto img = symbols::symbol("gearshape", 16);
    ASSERT_TRUE(img);
    item->button()->setImage(*img);
    auto png = bar.artPNG(item->handle());
    ASSERT_TRUE(png);
    auto bmp = Bitmap::fromPNGData(*png, 2);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixelWidth(), int(std::ceil(item->window()->frame().width() * 2)));
    EXPECT_EQ(bmp->pixelHeight(), 74);
    // Something is drawn in the middle (the template symbol in the label colour).
    auto px = bmp->pixels();
    int inked = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) inked += px.alphaAt(x, y) > 0;
    EXPECT_GT(inked, 50);
}

} // namespace
