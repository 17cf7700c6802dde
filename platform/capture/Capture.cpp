#include "platform/capture/Capture.hpp"

#include <algorithm>
#include <cmath>

#include "platform/capture/Glyphs.hpp"
#include "platform/graphics/AppImages.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::capture {
namespace {

using ws::WindowServer;

constexpr int kMaxPixels = 16384;

Color backdrop(bool dark) { return dark ? Color::srgb(30 / 255.0, 30 / 255.0, 30 / 255.0) : Color::srgb(236 / 255.0, 236 / 255.0, 236 / 255.0); }
Color labelColor(bool dark) { return dark ? Color::srgb(1, 1, 1, 0.85) : Color::srgb(0, 0, 0, 0.85); }
Color desktop(bool dark) { return dark ? Color::srgb(0.16, 0.2, 0.28) : Color::srgb(0.47, 0.56, 0.68); }

std::optional<Bitmap> canvas(double widthPt, double heightPt, int wpx, int hpx, double& scale) {
    if (wpx <= 0) wpx = int(std::floor(widthPt * scale));
    if (hpx <= 0) hpx = int(std::floor(heightPt * scale));
    if (wpx <= 0 || hpx <= 0 || wpx > kMaxPixels || hpx > kMaxPixels) return std::nullopt;
    scale = double(wpx) / widthPt;
    return Bitmap::makePixels(wpx, hpx, scale);
}

void drawAppWindow(Context& ctx, const Rect& r, const std::string& title, bool darkMode) {
    Context::Saved s(ctx);
    ctx.setFillColor(darkMode ? Color::srgb(0.18, 0.18, 0.19) : Color::whiteColor());
    ctx.fill(Path::roundedRect(r, 10));
    Rect bar{r.minX(), r.minY(), r.width(), std::min(28.0, r.height())};
    ctx.clip(Path::roundedRect(r, 10));
    ctx.setFillColor(darkMode ? Color::srgb(0.24, 0.24, 0.25) : Color::srgb(0.93, 0.93, 0.93));
    ctx.fillRect(bar);
    if (!title.empty()) {
        TextAttributes a;
        a.font = Font::system(13, FontWeight::Semibold);
        a.color = labelColor(darkMode);
        AttributedString t(title, a);
        Size sz = text::size(t);
        ctx.drawText(t, Point{bar.midX() - sz.width / 2, bar.midY() - sz.height / 2});
    }
}

// System Settings' window: the pane's title and, on a privacy pane, its
// list of apps with their switches and the list's + and - buttons.
// The icon an app's bundle names (a running copy first, else an installed
// one), else the simulated Mac's letter tile in `colour`.
std::optional<Image> appIcon(const std::string& bundleId, const std::optional<std::string>& runningBundle,
                             const std::string& name, const std::string& colour, double side) {
    std::optional<std::string> bundle = runningBundle;
    if (!bundle && !bundleId.empty()) {
        auto& server = WindowServer::shared();
        for (const auto& a : server.runningApps())
            if (!bundle && a.bundleId == bundleId && a.bundlePath) bundle = a.bundlePath;
        for (const auto& a : server.installedApps())
            if (!bundle && a.bundleId == bundleId && a.bundlePath) bundle = a.bundlePath;
    }
    if (bundle)
        if (auto icon = appBundleIcon(*bundle, side)) return icon;
    return appDockIcon(name, colour, side);
}

void drawSettingsPane(Context& ctx, const ws::SettingsPane& pane, bool darkMode) {
    Context::Saved s(ctx);
    const Rect& r = pane.bounds;
    ctx.clip(Path::roundedRect(r, 10));
    const Color ink = labelColor(darkMode);
    const Color muted = darkMode ? Color::srgb(1, 1, 1, 0.5) : Color::srgb(0, 0, 0, 0.45);
    const std::string prefix = "Privacy & Security: ";
    const std::string heading = pane.title.rfind(prefix, 0) == 0 ? pane.title.substr(prefix.size()) : pane.title;
    TextAttributes h;
    h.font = Font::system(20, FontWeight::Bold);
    h.color = ink;
    ctx.drawText(AttributedString(heading, h), Point{r.minX() + 24, r.minY() + 44});
    if (!pane.service) return;
    const Rect list{r.minX() + 20, r.minY() + 88, r.width() - 40,
                    std::max(44.0, double(pane.rows.size()) * 44 + 8)};
    ctx.setFillColor(darkMode ? Color::srgb(1, 1, 1, 0.06) : Color::srgb(0, 0, 0, 0.04));
    ctx.fill(Path::roundedRect(list, 8));
    TextAttributes rowText;
    rowText.font = Font::system(13);
    rowText.color = ink;
    for (const auto& row : pane.rows) {
        const double mid = row.switchFrame.midY();
        if (auto icon = appIcon(row.client, std::nullopt, row.name, "#8a8f98", 24))
            ctx.drawImage(*icon, {list.minX() + 12, mid - 12, 24, 24});
        AttributedString name(row.name, rowText);
        const Size sz = text::size(name);
        ctx.drawText(name, Point{list.minX() + 46, mid - sz.height / 2});
        const Rect& sw = row.switchFrame;
        ctx.setFillColor(row.on ? Color::srgb(0.2, 0.5, 0.98) : (darkMode ? Color::srgb(0.35, 0.35, 0.37) : Color::srgb(0.85, 0.85, 0.86)));
        ctx.fill(Path::roundedRect(sw, sw.height() / 2));
        const double knob = sw.height() - 4;
        ctx.setFillColor(Color::whiteColor());
        ctx.fill(Path::ellipse({row.on ? sw.maxX() - 2 - knob : sw.minX() + 2, sw.minY() + 2, knob, knob}));
    }
    if (pane.rows.empty()) {
        AttributedString none("No Items", rowText);
        const Size sz = text::size(none);
        TextAttributes m = rowText;
        m.color = muted;
        ctx.drawText(AttributedString("No Items", m), Point{list.midX() - sz.width / 2, list.midY() - sz.height / 2});
    }
    TextAttributes plus;
    plus.font = Font::system(15);
    plus.color = ink;
    ctx.drawText(AttributedString("+   \u2212", plus), Point{list.minX() + 8, list.maxY() + 6});
}

// The system's permission prompt: the asking app's icon, the headline, the
// reason the app gives and the buttons, the default one in the accent colour.
void drawPermissionPrompt(Context& ctx, const ws::PermissionPrompt& p, bool darkMode) {
    Context::Saved s(ctx);
    const Rect& r = p.bounds;
    for (int i = 3; i >= 1; --i) {
        ctx.setFillColor(Color::srgb(0, 0, 0, 0.05));
        ctx.fill(Path::roundedRect(r.insetBy(-2.0 * i, -2.0 * i).offsetBy(0, i), 12 + 2.0 * i));
    }
    ctx.setFillColor(darkMode ? Color::srgb(0.2, 0.2, 0.21) : Color::srgb(0.96, 0.96, 0.96));
    ctx.fill(Path::roundedRect(r, 12));
    ctx.setStrokeColor(darkMode ? Color::srgb(1, 1, 1, 0.15) : Color::srgb(0, 0, 0, 0.12));
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(r.insetBy(0.5, 0.5), 12));
    if (auto icon = appIcon(p.client, std::nullopt, p.appName, "#8a8f98", p.iconFrame.width()))
        ctx.drawImage(*icon, p.iconFrame);
    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    TextAttributes title;
    title.font = Font::system(13, FontWeight::Bold);
    title.color = labelColor(darkMode);
    ctx.drawText(AttributedString(p.title, title), p.titleFrame, centred);
    if (!p.message.empty()) {
        TextAttributes message;
        message.font = Font::system(11);
        message.color = labelColor(darkMode);
        ctx.drawText(AttributedString(p.message, message), p.messageFrame, centred);
    }
    for (const auto& b : p.buttons) {
        ctx.setFillColor(b.isDefault ? Color::srgb(0.0, 0.48, 1.0)
                                     : (darkMode ? Color::srgb(1, 1, 1, 0.16) : Color::srgb(0, 0, 0, 0.08)));
        ctx.fill(Path::roundedRect(b.frame, 6));
        TextAttributes label;
        label.font = Font::system(13);
        label.color = b.isDefault ? Color::whiteColor() : labelColor(darkMode);
        const AttributedString text(b.title, label);
        const Size sz = text::size(text);
        ctx.drawText(text, Point{b.frame.midX() - sz.width / 2, b.frame.midY() - sz.height / 2});
    }
}

// A window that has drawn nothing yet: its outline and title, so it never
// passes for content.
void drawOutline(Context& ctx, const Rect& r, const std::string& title, bool darkMode) {
    Context::Saved s(ctx);
    ctx.setStrokeColor(labelColor(darkMode));
    ctx.setLineWidth(1);
    ctx.setLineDash({4, 3});
    ctx.stroke(Path::rect(r.insetBy(0.5, 0.5)));
    if (title.empty()) return;
    TextAttributes a;
    a.font = Font::system(12);
    a.color = labelColor(darkMode);
    AttributedString t(title, a);
    Size sz = text::size(t);
    ctx.clipToRect(r);
    ctx.drawText(t, Point{r.midX() - sz.width / 2, r.midY() - sz.height / 2});
}

// The window's own picture at its frame; false when it has none.
bool drawPicture(Context& ctx, const ws::WindowInfo& w) {
    if (!w.drawn) return false;
    auto path = WindowServer::shared().windowPicturePath(w.number);
    if (!path) return false;
    auto img = Image::readPNG(*path, 2.0);
    if (!img) return false;
    ctx.drawImage(*img, w.bounds, w.alpha);
    return true;
}

// The menu-bar agent's menu of the items that did not fit (macOS 27): one
// row per overflowed item, named as Accessibility describes it.
void drawOverflowMenu(Context& ctx, const Rect& r, bool darkMode) {
    Context::Saved s(ctx);
    ctx.setFillColor(darkMode ? Color::srgb(0.18, 0.18, 0.19) : Color::whiteColor());
    ctx.fill(Path::roundedRect(r, 6));
    ctx.clipToRect(r);
    double y = r.minY() + 5;
    for (auto& i : WindowServer::shared().bar().items) {
        if (i.state != ws::ItemState::Overflow) continue;
        TextAttributes a;
        a.font = Font::system(13);
        a.color = labelColor(darkMode);
        std::string name = i.appName;
        if (i.title && !i.title->empty()) name = *i.title;
        if (i.description && !i.description->empty()) name = *i.description;
        AttributedString t(name, a);
        Size sz = text::size(t);
        ctx.drawText(t, Point{r.minX() + 14, y + 11 - sz.height / 2});
        y += 22;
    }
}

bool isOverflowMenu(const ws::WindowInfo& w) {
    return w.layer == ws::kPopUpMenuWindowLayer && w.kind == "menu" && !w.clientNumber &&
           w.title == ws::kOverflowButtonTitle;
}

// The agent's overflow button on the bar: two chevrons pointing right.
void drawOverflowButton(Context& ctx, const Rect& r, bool darkMode) {
    Context::Saved s(ctx);
    ctx.setStrokeColor(labelColor(darkMode));
    ctx.setLineWidth(1.6);
    for (double dx : {-3.0, 3.0}) {
        Path p;
        p.moveTo({r.midX() + dx - 2.5, r.midY() - 5});
        p.lineTo({r.midX() + dx + 2.5, r.midY()});
        p.lineTo({r.midX() + dx - 2.5, r.midY() + 5});
        ctx.stroke(p);
    }
}

// The left of the bar: the Apple menu, then the frontmost app's menus with
// its name in bold, as the platform draws them.
void drawMenuTitles(Context& ctx, const Rect& barRect, const ws::BarInfo& bar, bool darkMode,
                    std::optional<Rect> visible = std::nullopt) {
    Context::Saved s(ctx);
    // The menus give way to the status items, as the platform truncates them.
    // An item reaching past the display's left edge (a closed divider) does
    // not push them off: the front app's menus come first, drawn over it.
    double right = barRect.maxX();
    for (auto& i : bar.items)
        if (i.drawn && i.state != ws::ItemState::PartlyOnScreen && i.axFrame.maxX() > barRect.minX() &&
            i.axFrame.minX() < right)
            right = i.axFrame.minX() - 8;
    if (bar.deadZone && bar.deadZone->first > barRect.minX()) right = std::min(right, bar.deadZone->first);
    if (right <= barRect.minX()) return;
    // A capture of another part of the bar (an item's photograph) draws no text.
    if (visible && (visible->maxX() <= barRect.minX() || visible->minX() >= right)) return;
    auto front = WindowServer::shared().frontmostApp();
    ctx.clipToRect({barRect.minX(), barRect.minY(), right - barRect.minX(), barRect.height()});
    double x = barRect.minX() + 14;
    const double mid = barRect.midY();
    // The system menu's mark: a filled leaf-topped round shape of our own.
    ctx.setFillColor(labelColor(darkMode));
    ctx.fill(Path::ellipse({x, mid - 6, 12, 13}));
    ctx.fill(Path::ellipse({x + 5, mid - 10, 4, 5}));
    x += 12 + 20;
    std::vector<std::string> titles;
    if (front) titles = ws::barMenuTitles(front->name, front->mainMenu);
    for (size_t i = 0; i < titles.size(); ++i) {
        TextAttributes a;
        a.font = Font::system(13, i == 0 ? FontWeight::Bold : FontWeight::Regular);
        a.color = labelColor(darkMode);
        AttributedString t(titles[i], a);
        Size sz = text::size(t);
        // A menu the status items leave no room for is left out whole, never cut.
        if (x + sz.width > right) break;
        ctx.drawText(t, Point{x, mid - sz.height / 2});
        x += sz.width + 20;
    }
}

constexpr int kDockWindowLayer = 20;

// The Dock: its tiles side by side on a rounded shelf in the middle of its
// band, each app's Dock icon, a dot under the apps that run.
void drawDock(Context& ctx, const Rect& band, bool darkMode) {
    constexpr double tile = 44, gap = 6, pad = 8;
    const auto tiles = WindowServer::shared().dockTiles();
    const double n = double(tiles.size());
    const double width = std::min(band.width(), n * tile + (n - 1) * gap + 2 * pad);
    const Rect shelf{band.midX() - width / 2, band.minY() + 2, width, band.height() - 4};
    ctx.setFillColor(darkMode ? Color::srgb(0.25, 0.25, 0.27, 0.85) : Color::srgb(0.95, 0.95, 0.97, 0.8));
    ctx.fill(Path::roundedRect(shelf, 14));
    double x = shelf.minX() + pad;
    const double top = shelf.minY() + (shelf.height() - tile) / 2 - 2;
    for (const auto& t : tiles) {
        const auto running = t.app ? t.app->bundlePath : std::nullopt;
        if (auto icon = appIcon(t.bundleId, running, t.name, t.iconColor, tile)) ctx.drawImage(*icon, {x, top, tile, tile});
        if (t.app) {
            ctx.setFillColor(labelColor(darkMode));
            ctx.fill(Path::ellipse({x + tile / 2 - 2, shelf.maxY() - 5, 4, 4}));
        }
        x += tile + gap;
    }
}

ImageResult fail(std::string e) { return ImageResult::failure(std::move(e)); }

// Draws display `id` in global coordinates onto a context already placed.
void paintDisplay(Context& ctx, const ws::DisplayFacts& d, const std::vector<uint32_t>& excluding, bool darkMode,
                  const Rect& visible) {
    auto& server = WindowServer::shared();
    auto excluded = [&](uint32_t w) { return std::find(excluding.begin(), excluding.end(), w) != excluding.end(); };
    const Rect screen = d.global;
    ctx.setFillColor(desktop(darkMode));
    ctx.fillRect(screen);
    auto windows = server.windows(ws::kWindowListOnScreenOnly);
    std::reverse(windows.begin(), windows.end()); // back to front
    auto state = server.state();
    // A full-screen app covers the display, bar included.
    if (d.display->fullScreen) {
        std::string title;
        for (auto& w : windows)
            if (w.ownerPid == state->frontmostPid && w.layer == 0) title = w.title;
        drawAppWindow(ctx, screen, title, darkMode);
        return;
    }
    auto bar = server.bar();
    auto paintLayer = [&](auto keep) {
        for (auto& w : windows) {
            if (!keep(w.layer) || excluded(w.number) || !w.bounds.intersects(screen)) continue;
            Context::Saved s(ctx);
            ctx.clipToRect(screen);
            if (w.layer == ws::kMainMenuWindowLayer) {
                ctx.setFillColor(backdrop(darkMode));
                ctx.fillRect(w.bounds);
                drawMenuTitles(ctx, w.bounds, bar, darkMode, visible);
            } else if (drawPicture(ctx, w)) {
            } else if (isOverflowMenu(w)) {
                drawOverflowMenu(ctx, w.bounds, darkMode);
            } else if (w.kind == "prompt") {
                if (auto prompt = server.permissionPrompt(w.number)) drawPermissionPrompt(ctx, *prompt, darkMode);
            } else if (w.clientNumber) {
                drawOutline(ctx, w.bounds, w.title, darkMode);
            } else if (w.layer == ws::kStatusWindowLayer) {
                for (auto& i : bar.items) {
                    if (i.windowId != w.number || !i.drawn) continue;
                    if (bar.deadZone) {
                        // Only the part outside the camera housing shows.
                        Path outside;
                        outside.addRect({screen.minX(), screen.minY(), bar.deadZone->first - screen.minX(), screen.height()});
                        outside.addRect({bar.deadZone->second, screen.minY(), screen.maxX() - bar.deadZone->second, screen.height()});
                        ctx.clip(outside);
                    }
                    drawArt(ctx, i.art, i.content, i.axFrame, labelColor(darkMode), i.alpha);
                }
            } else if (w.layer == kDockWindowLayer) {
                drawDock(ctx, w.bounds, darkMode);
            } else if (w.layer == ws::kPopUpMenuWindowLayer) {
                drawOutline(ctx, w.bounds, w.ownerName + " menu", darkMode);
            } else if (w.layer >= 0) {
                drawAppWindow(ctx, w.bounds, w.title, darkMode);
                if (auto pane = server.settingsPane(w.number)) drawSettingsPane(ctx, *pane, darkMode);
            }
        }
    };
    paintLayer([](int l) { return l >= 0 && l < ws::kMainMenuWindowLayer; });
    paintLayer([](int l) { return l == ws::kMainMenuWindowLayer; });
    paintLayer([](int l) { return l == ws::kStatusWindowLayer; });
    if (bar.overflowButton && bar.overflowButton->intersects(screen)) drawOverflowButton(ctx, *bar.overflowButton, darkMode);
    paintLayer([](int l) { return l > ws::kStatusWindowLayer; });
    // The camera housing lies over everything drawn.
    if (d.display->builtIn && d.display->notchWidth > 0 && d.barHeight > 0) {
        double a = (screen.width() - d.display->notchWidth) / 2;
        ctx.setFillColor(Color::black());
        ctx.fill(Path::roundedRect({screen.minX() + a, screen.minY() - 10, d.display->notchWidth, d.barHeight + 10}, 8));
    }
}

ImageResult renderDisplayAt(uint32_t displayId, std::optional<Rect> source, double scale, int wpx, int hpx,
                            const std::vector<uint32_t>& excluding) {
    auto state = WindowServer::shared().state();
    auto sc = ws::screens(*state);
    const ws::DisplayFacts* d = sc.find(displayId);
    if (!d) return fail("no display " + std::to_string(displayId) + " is online");
    Rect src = source.value_or(Rect{0, 0, d->global.width(), d->global.height()});
    if (!(src.width() > 0 && src.height() > 0)) return fail("the source rectangle is empty");
    if (scale <= 0) scale = d->display->scale;
    auto bmp = canvas(src.width(), src.height(), wpx, hpx, scale);
    if (!bmp) return fail("the picture would be too large or empty");
    Context ctx(*bmp);
    // Pixels per point may differ per axis when the caller asks for another size.
    if (hpx > 0) ctx.scale(1, double(bmp->pixelHeight()) / (src.height() * scale));
    ctx.translate(-src.minX() - d->global.minX(), -src.minY() - d->global.minY());
    const bool darkMode = state->appearance == "dark";
    if (sc.asleep) {
        ctx.setFillColor(Color::black());
        ctx.paint();
    } else if (state->knobs.captureBlank) {
        ctx.setFillColor(backdrop(darkMode));
        ctx.paint();
    } else {
        paintDisplay(ctx, *d, excluding, darkMode, src.offsetBy(d->global.minX(), d->global.minY()));
    }
    return ImageResult::success(*bmp);
}

ImageResult renderWindowAt(uint32_t number, double scale, int wpx, int hpx) {
    auto& server = WindowServer::shared();
    auto state = server.state();
    // A status item's window is known from its item alone: a pass over the
    // bar photographs every such window, and listing every window for each
    // costs more than the drawing.
    std::optional<ws::ItemInfo> owner;
    for (auto& it : state->items)
        if (it.windowId == number) {
            owner = server.item(it.serial);
            break;
        }
    std::optional<ws::WindowInfo> win;
    if (owner) {
        // The window list holds an item's window only while the item is laid out.
        if (owner->laidOut) {
            win = ws::WindowInfo{};
            win->number = number;
            win->ownerPid = owner->pid;
            win->layer = ws::kStatusWindowLayer;
            win->bounds = owner->window;
            win->onScreen = owner->windowOnScreen;
        }
    } else {
        for (auto& w : server.windows())
            if (w.number == number) win = w;
    }
    if (!win) return fail("no window " + std::to_string(number));
    if (scale <= 0) {
        auto sc = ws::screens(*state);
        scale = sc.primary() ? sc.primary()->display->scale : 2;
    }
    Rect b = win->bounds;
    if (!(b.width() > 0 && b.height() > 0)) b = {b.minX(), b.minY(), std::max(b.width(), 1.0), std::max(b.height(), 1.0)};
    auto bmp = canvas(b.width(), b.height(), wpx, hpx, scale);
    if (!bmp) return fail("the picture would be too large or empty");
    Context ctx(*bmp);
    if (hpx > 0) ctx.scale(1, double(bmp->pixelHeight()) / (b.height() * scale));
    ctx.translate(-b.minX(), -b.minY());
    const bool darkMode = state->appearance == "dark";
    if (state->knobs.captureBlank) return ImageResult::success(*bmp); // fully transparent
    if (owner) {
        Rect frame{b.midX() - owner->width / 2, b.midY() - 12, owner->width, 24};
        drawArt(ctx, owner->art, owner->content, frame, labelColor(darkMode), owner->alpha);
    } else if (win->layer == ws::kStatusWindowLayer) {
        // Another window at the items' level shows no art of its own.
    } else if (win->layer == ws::kMainMenuWindowLayer) {
        ctx.setFillColor(backdrop(darkMode));
        ctx.fillRect(b);
        drawMenuTitles(ctx, b, server.bar(), darkMode);
    } else if (drawPicture(ctx, *win)) {
    } else if (isOverflowMenu(*win)) {
        drawOverflowMenu(ctx, b, darkMode);
    } else if (win->kind == "prompt") {
        if (auto prompt = server.permissionPrompt(number)) drawPermissionPrompt(ctx, *prompt, darkMode);
    } else if (win->clientNumber || win->kind == "menu") {
        drawOutline(ctx, b, win->clientNumber ? win->title : win->ownerName + " menu", darkMode);
    } else {
        drawAppWindow(ctx, b, win->title, darkMode);
        if (auto pane = server.settingsPane(number)) drawSettingsPane(ctx, *pane, darkMode);
    }
    return ImageResult::success(*bmp);
}

// The checks every capture makes before it draws; empty when it may go on.
std::string refusal() {
    if (!privacy::screenCaptureHonoured()) return "not permitted: this process does not hold the Screen Recording grant";
    auto state = WindowServer::shared().state();
    if (!state->knobs.captureFails.empty()) return state->knobs.captureFails;
    return "";
}

bool neverReturns() { return WindowServer::shared().state()->knobs.captureNeverReturns; }

ImageResult captureChecked(const Filter& filter, const Configuration& config) {
    if (auto r = refusal(); !r.empty()) return fail(r);
    if (filter.kind == Filter::Kind::Window) return renderWindowAt(filter.id, 0, config.width, config.height);
    return renderDisplayAt(filter.id, config.sourceRect, 0, config.width, config.height, filter.excludingWindows);
}

} // namespace

bool preflight() { return privacy::screenCaptureAllowed(); }

bool request() {
    if (preflight()) return true;
    return privacy::request(privacy::Service::ScreenCapture);
}

ContentResult shareableContentNow(bool excludeDesktopWindows, bool onScreenWindowsOnly) {
    if (auto r = refusal(); !r.empty()) return ContentResult::failure(r);
    auto& server = WindowServer::shared();
    Content c;
    auto state = server.state();
    for (auto& d : ws::screens(*state).list) c.displays.push_back({d.display->id, d.global, d.display->scale});
    uint32_t options = onScreenWindowsOnly ? ws::kWindowListOnScreenOnly : 0;
    if (excludeDesktopWindows) options |= ws::kWindowListExcludeDesktopElements;
    for (auto& w : server.windows(options))
        c.windows.push_back({w.number, w.bounds, w.title, w.layer, w.ownerPid, w.ownerName, w.onScreen});
    return ContentResult::success(std::move(c));
}

ImageResult captureImageNow(const Filter& filter, const Configuration& config) {
    if (neverReturns()) return fail("the capture did not return");
    return captureChecked(filter, config);
}

// The picture is drawn on the calling thread (text drawing keeps per-thread
// font state, which pool threads would never release); only the completion
// runs on a background thread, as the platform's does.
void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentCompletion done) {
    if (neverReturns()) return;
    auto r = std::make_shared<ContentResult>(shareableContentNow(excludeDesktopWindows, onScreenWindowsOnly));
    dispatchGlobal(QoS::UserInitiated, [r, done] { done(std::move(r->value), r->error); });
}

void captureImage(const Filter& filter, const Configuration& config, ImageCompletion done) {
    if (neverReturns()) return;
    auto r = std::make_shared<ImageResult>(captureChecked(filter, config));
    dispatchGlobal(QoS::UserInitiated, [r, done] { done(std::move(r->value), r->error); });
}

ImageResult renderDisplay(uint32_t displayId, std::optional<Rect> source, double scale,
                          const std::vector<uint32_t>& excluding) {
    return renderDisplayAt(displayId, source, scale, 0, 0, excluding);
}

ImageResult renderWindow(uint32_t number, double scale) { return renderWindowAt(number, scale, 0, 0); }

} // namespace platform::capture
