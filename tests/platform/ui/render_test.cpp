// Offscreen rendering: a window with the basic controls drawn to PNG at
// scale 2, in light and dark, recorded and made into pixels later, and
// views and windows that cannot be drawn.
#include "UiTestSupport.hpp"

#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/TextMemory.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/PopUpButton.hpp"
#include "platform/ui/RecordedFrame.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class Rendering : public uitest::UiTest {
protected:
    std::shared_ptr<Window> makeSettingsWindow() {
        auto w = Window::make({200, 200, 360, 230}, style::titled | style::closable | style::miniaturizable);
        w->setTitle("Orvelline");
        auto content = w->contentView();

        auto card = Box::card({16, 118, 328, 96}, Color::controlBackground(), 10);
        card->borderColor = Color::separator();
        card->borderWidth = 1;
        card->setIdentifier("card");
        content->addSubview(card);

        auto section = TextField::label("BATTERY");
        section->setFont(Font::system(11, FontWeight::Semibold));
        section->setTextColor(Color::dynamic(Color::srgb(0.506, 0.385, 0.206), Color::srgb(0.847, 0.737, 0.549)));
        section->sizeToFit();
        section->setFrameOrigin({14, 70});
        card->addSubview(section);

        if (auto bolt = symbols::symbol("bolt.fill", 15)) {
            auto icon = ImageView::withImage(*bolt);
            icon->setFrameOrigin({14, 40});
            icon->setContentTintColor(Color::systemGreen());
            icon->setIdentifier("bolt");
            card->addSubview(icon);
        }
        auto value = TextField::label("76 %");
        value->setFont(Font::monospacedDigit(13, FontWeight::Medium));
        value->setTextColor(Color::secondaryLabel());
        value->sizeToFit();
        value->setFrameOrigin({328 - 16 - value->frame().width(), 40});
        card->addSubview(value);
        auto name = TextField::label("AirPods Pro 3");
        name->setFrameOrigin({40, 40});
        name->setIdentifier("device-name");
        card->addSubview(name);
        auto line = Box::separator({14, 30, 300, 1});
        card->addSubview(line);
        auto toggle = Switch::make(true);
        toggle->setFrameOrigin({328 - 14 - 38, 4});
        toggle->setIdentifier("switch");
        card->addSubview(toggle);
        auto check = Button::checkbox("Show percentage");
        check->setState(ControlState::On);
        check->setFrameOrigin({14, 6});
        card->addSubview(check);

        auto field = TextField::field("", "Search devices");
        field->setFrame({16, 80, 200, 24});
        content->addSubview(field);
        auto popup = PopUpButton::make({"Every 5 minutes", "Hourly"});
        popup->setFrameOrigin({16, 48});
        content->addSubview(popup);

        auto cancel = Button::push("Cancel");
        cancel->setFrameOrigin({360 - 16 - cancel->frame().width() - 8 - 80, 12});
        content->addSubview(cancel);
        auto done = Button::push("Done");
        done->keyEquivalent = "\r";
        done->setFrame({360 - 16 - 80, 12, 80, 24});
        done->setIdentifier("done");
        content->addSubview(done);
        return w;
    }

    // Pixels that differ, or a huge count when one differs by more than a
    // quarter of the scale or the sizes differ.
    static int differingPixels(const PixelData& a, const PixelData& b) {
        if (a.width != b.width || a.height != b.height) return 1 << 30;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const auto p = a.at(x, y), q = b.at(x, y);
                if (p == q) continue;
                for (int c = 0; c < 4; ++c)
                    if (std::abs(p[c] - q[c]) > 64) return 1 << 30;
                ++n;
            }
        return n;
    }

    static RGBA at(const PixelData& px, Point windowPoint, double height) {
        // Window points (y up) to pixel rows (top down) at scale 2.
        auto c = px.at(int(windowPoint.x * 2), int((height - windowPoint.y) * 2));
        return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    }
};

TEST_F(Rendering, WindowWithControlsRendersToPNGInLightAndDark) {
    auto w = makeSettingsWindow();
    const std::string dir = fs::join(orvtest::scratchRoot(), "shots");
    const std::string light = fs::join(dir, "settings-light.png");
    const std::string dark = fs::join(dir, "settings-dark.png");
    ASSERT_TRUE(w->writePNG(light)) << "light";
    w->setAppearance(Appearance::darkAqua());
    ASSERT_TRUE(w->writePNG(dark)) << "dark";
    if (const char* keep = std::getenv("ORV_UI_SHOTS")) {
        fs::makeDirs(keep);
        fs::rename(light, fs::join(keep, "settings-light.png"));
        fs::rename(dark, fs::join(keep, "settings-dark.png"));
        Alert alert;
        alert.messageText = "Quit Orvelline?";
        alert.informativeText = "Hidden icons come back when it quits.";
        alert.addButton("Quit");
        alert.addButton("Cancel");
        EXPECT_TRUE(alert.window()->writePNG(fs::join(keep, "alert.png")));
        auto menu = Menu::make();
        menu->addItem("Settings…", [](MenuItem&) {}, ",");
        menu->addSeparator();
        menu->addItem("Show Hidden Icons", [](MenuItem&) {})->state = ControlState::On;
        menu->addItem("Layouts")->setSubmenu(Menu::make());
        menu->addItem("Quit Orvelline", [](MenuItem&) {}, "q");
        EXPECT_TRUE(menu->renderBitmap(2, menu->item(2).get())->writePNG(fs::join(keep, "menu.png")));
        return;
    }

    auto lightBmp = Bitmap::readPNG(light, 2);
    auto darkBmp = Bitmap::readPNG(dark, 2);
    ASSERT_TRUE(lightBmp && darkBmp);
    EXPECT_EQ(lightBmp->pixelWidth(), 720);
    EXPECT_EQ(lightBmp->pixelHeight(), int((230 + Window::titleBarHeight) * 2));
    const PixelData lp = lightBmp->pixels(), dp = darkBmp->pixels();
    const double h = w->frame().height();

    // The default button is filled with the accent colour.
    View* done = w->findView("done");
    ASSERT_TRUE(done);
    const Rect d = done->convertRectToWindow(done->bounds());
    RGBA accent = at(lp, {d.minX() + 4, d.midY()}, h);
    EXPECT_LT(accent.r, 0.2);
    EXPECT_GT(accent.b, 0.9);
    // The window background follows the appearance.
    RGBA lightBg = at(lp, {4, 4}, h), darkBg = at(dp, {4, 4}, h);
    EXPECT_GT(lightBg.g, 0.85);
    EXPECT_LT(darkBg.g, 0.3);
    // The switch is on: accent on its right half.
    View* sw = w->findView("switch");
    const Rect s = sw->convertRectToWindow(sw->bounds());
    EXPECT_GT(at(lp, {s.minX() + 6, s.midY()}, h).b, 0.9);
    // Text draws ink inside the label's frame.
    View* name = w->findView("device-name");
    const Rect n = name->convertRectToWindow(name->bounds());
    int inked = 0;
    for (double x = n.minX(); x < n.maxX(); x += 0.5)
        for (double y = n.minY(); y < n.maxY(); y += 0.5) inked += at(lp, {x, y}, h).r < 0.5;
    EXPECT_GT(inked, 40);
    // Drawing is repeatable to the pixel.
    w->setAppearance(std::nullopt);
    auto again = w->renderBitmap();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels(), lp);
}

// A recorded picture, made into pixels later on another thread, is the
// picture drawn straight into pixels, in either appearance and with a
// shadow, a translucent window and a half-transparent view; drawing again
// after a recording changes nothing.
TEST_F(Rendering, ARecordedWindowPictureMatchesTheDrawnOneToThePixel) {
    auto w = makeSettingsWindow();
    auto shadowed = std::make_shared<View>(Rect(220, 80, 60, 30));
    shadowed->drawHandler = [](View& self, Context& ctx) {
        ctx.setShadow(Shadow{Color::srgb(0, 0, 0, 0.5), {0, -2}, 4});
        ctx.setFillColor(Color::srgb(0.2, 0.6, 0.9));
        ctx.fill(Path::roundedRect(self.bounds().insetBy(6, 6), 5));
    };
    shadowed->setAlphaValue(0.7);
    w->contentView()->addSubview(shadowed);
    const struct {
        std::optional<Appearance> look;
        double alpha;
    } cases[] = {{std::nullopt, 1}, {Appearance::darkAqua(), 1}, {std::nullopt, 0.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        w->setAppearance(c.look);
        w->setAlphaValue(c.alpha);
        const auto drawn = w->renderBitmap();
        const auto kept = recordedFrame(*w);
        ASSERT_TRUE(drawn && kept);
        EXPECT_TRUE(recorded::isRecorded(*kept));
        EXPECT_EQ(kept->pixelWidth(), drawn->pixelWidth());
        EXPECT_EQ(kept->pixelHeight(), drawn->pixelHeight());
        std::optional<Bitmap> made;
        std::thread([&] { made = recorded::rasterized(*kept); }).join();
        ASSERT_TRUE(made);
        EXPECT_FALSE(recorded::isRecorded(*made));
        // Cairo replays a clip's anti-aliased edge a shade apart on a handful
        // of pixels; anything more is a different picture.
        EXPECT_LE(differingPixels(made->pixels(), drawn->pixels()), drawn->pixelWidth() * drawn->pixelHeight() / 10000);
        EXPECT_EQ(Bitmap::fromPNGData(*kept->pngData(), 2)->pixels(), made->pixels()) << "encoding makes the pixels first";
        EXPECT_EQ(w->renderBitmap()->pixels(), drawn->pixels()) << "the recording left nothing behind";
    }
}

TEST_F(Rendering, ViewsRenderAloneWithTheirLayerAndCustomDrawing) {
    auto v = std::make_shared<View>(Rect(0, 0, 40, 20));
    v->layer().backgroundColor = Color::srgb(1, 0, 0);
    v->layer().cornerRadius = 4;
    auto child = std::make_shared<View>(Rect(20, 0, 20, 10)); // bottom-right quarter
    child->drawHandler = [](View& self, Context& ctx) {
        ctx.setFillColor(Color::srgb(0, 0, 1));
        ctx.fillRect(self.bounds());
    };
    v->addSubview(child);
    auto bmp = v->renderBitmap();
    ASSERT_TRUE(bmp);
    auto px = bmp->pixels();
    ASSERT_EQ(px.width, 80);
    EXPECT_EQ(px.at(70, 30), (std::array<uint8_t, 4>{0, 0, 255, 255})); // child, lower right
    EXPECT_EQ(px.at(70, 10), (std::array<uint8_t, 4>{255, 0, 0, 255})); // parent, upper right
    EXPECT_EQ(px.alphaAt(0, 0), 0) << "rounded corner";
    EXPECT_EQ(child->drawCount(), 1);
    child->setHidden(true);
    v->renderBitmap();
    EXPECT_EQ(child->drawCount(), 1);
    // Half-transparent views are composited at their alpha.
    child->setHidden(false);
    child->setAlphaValue(0.5);
    auto faded = v->renderBitmap()->pixels();
    auto c = faded.at(70, 30);
    EXPECT_NEAR(c[0], 128, 2);
    EXPECT_NEAR(c[2], 128, 2);
}

// A field drawn again unchanged draws the layout it kept: nothing is shaped
// again, even once the thread has let its shaped texts go. A change of
// text, width or font lays it out afresh; a change of appearance only
// colours it. Every picture is the one a fresh field gives.
TEST_F(Rendering, ATextFieldDrawnAgainUnchangedIsNotLaidOutAgain) {
    const std::string words = "Seats stay where you dragged them, in light and in dark";
    const auto fresh = [&](const std::string& text, double width, const Font& font) {
        auto f = TextField::wrappingLabel(text);
        f->setFont(font);
        f->setFrame({0, 0, width, 60});
        return f;
    };
    const Font plain = Font::system(13), bold = Font::system(13, FontWeight::Bold);
    auto field = fresh(words, 160, plain);
    const auto drawn = [&](const std::shared_ptr<TextField>& f, const Appearance& look) {
        auto bitmap = f->renderBitmap(2, look);
        EXPECT_TRUE(bitmap);
        return bitmap ? bitmap->pixels() : PixelData{};
    };
    // Shaped anew by this draw: what the thread holds after it had forgotten all.
    const auto shapedBy = [&](const Appearance& look) {
        text::forgetMeasurements();
        const PixelData px = drawn(field, look);
        return std::make_pair(text::rememberedShapes(), px);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<std::shared_ptr<TextField>()> same; // a fresh field showing the same
        Appearance look;
        bool laidOutAgain;
    };
    const Step steps[] = {
        {"first draw", [] {}, [&] { return fresh(words, 160, plain); }, Appearance::aqua(), true},
        {"unchanged", [] {}, [&] { return fresh(words, 160, plain); }, Appearance::aqua(), false},
        {"dark", [] {}, [&] { return fresh(words, 160, plain); }, Appearance::darkAqua(), false},
        {"new text", [&] { field->setText(words + "!"); }, [&] { return fresh(words + "!", 160, plain); },
         Appearance::aqua(), true},
        {"narrower", [&] { field->setFrame({0, 0, 120, 60}); }, [&] { return fresh(words + "!", 120, plain); },
         Appearance::aqua(), true},
        {"bold", [&] { field->setFont(bold); }, [&] { return fresh(words + "!", 120, bold); }, Appearance::aqua(),
         true},
        {"unchanged again", [] {}, [&] { return fresh(words + "!", 120, bold); }, Appearance::aqua(), false},
    };
    PixelData previous;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto [shaped, px] = shapedBy(step.look);
        EXPECT_EQ(shaped > 0, step.laidOutAgain) << shaped << " shaped";
        EXPECT_FALSE(px.empty());
        EXPECT_EQ(px, drawn(step.same(), step.look)) << "the picture a fresh field gives";
        if (!step.laidOutAgain && std::string(step.what) != "dark") {
            EXPECT_EQ(px, previous);
        }
        previous = px;
    }
    text::forgetMeasurements();
}

TEST_F(Rendering, EmptyViewsAndFailedWritesAreReported) {
    auto empty = std::make_shared<View>(Rect(0, 0, 0, 10));
    EXPECT_FALSE(empty->renderBitmap());
    auto res = empty->writePNG(fs::join(orvtest::scratchRoot(), "empty.png"));
    EXPECT_FALSE(res.ok);
    EXPECT_FALSE(res.error.empty());
    auto w = Window::make({0, 0, 20, 20}, style::borderless);
    const std::string target = fs::join(orvtest::scratchRoot(), "target.png");
    const std::string link = fs::join(orvtest::scratchRoot(), "link.png");
    ASSERT_TRUE(fs::writeAtomic(target, "x"));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(w->writePNG(link).ok) << "a symbolic link target is refused";
    EXPECT_EQ(*fs::readFile(target), "x");
}

} // namespace
