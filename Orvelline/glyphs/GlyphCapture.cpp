#include "Orvelline/glyphs/GlyphCapture.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "platform/capture/Capture.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/OneShot.hpp"
#include "platform/windowserver/Geometry.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::GlyphCapture {
namespace {
std::mutex gMu;
std::optional<bool> gLastOK; // guarded by gMu
std::atomic<bool> gValidating{false};

using platform::Rect;

// One answer handed from a capture's completion to its waiter; the waiter
// may have given up, so the answer outlives both through shared ownership.
// One capture's time-out covers all its steps: it ends at one deadline.
using Deadline = std::chrono::steady_clock::time_point;
Deadline deadlineFromNow() {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::max(0.0, captureTimeout.load())));
}

template <class T, class Start>
std::optional<T> waitFor(Deadline deadline, Start start) {
    auto answer = std::make_shared<platform::OneShotValue<T>>();
    start([answer](T v) { answer->signal(std::move(v)); });
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    return answer->waitFor(std::max(0.0, left));
}

std::optional<platform::capture::Content> contentNow(bool onScreenOnly, Deadline deadline) {
    using R = std::optional<platform::capture::Content>;
    auto r = waitFor<R>(deadline, [&](auto deliver) {
        platform::capture::shareableContent(false, onScreenOnly,
                                            [deliver](R c, const std::string&) { deliver(std::move(c)); });
    });
    if (!r) return std::nullopt;
    return *r;
}

std::optional<platform::Bitmap> imageNow(const platform::capture::Filter& f, const platform::capture::Configuration& c,
                                         Deadline deadline) {
    using R = std::optional<platform::Bitmap>;
    auto r = waitFor<R>(deadline, [&](auto deliver) {
        platform::capture::captureImage(f, c, [deliver](R b, const std::string&) { deliver(std::move(b)); });
    });
    if (!r) return std::nullopt;
    return *r;
}

Rect integral(const Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool finite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

uint32_t premultiplied(const std::array<uint8_t, 4>& c) {
    const uint32_t a = c[3];
    auto p = [a](uint32_t v) { return (v * a + 127) / 255; };
    return p(c[0]) | (p(c[1]) << 8) | (p(c[2]) << 16) | (a << 24);
}

// The pixel a cell stands for (nearest, no smoothing).
std::array<uint8_t, 4> cell(const platform::PixelData& px, int cx, int cy, int w, int h) {
    const int x = std::min(px.width - 1, int((cx + 0.5) * px.width / w));
    const int y = std::min(px.height - 1, int((cy + 0.5) * px.height / h));
    return px.at(x, y);
}

std::optional<double> num(const platform::Value& window, const char* key) {
    const platform::Value* v = window.find(key);
    if (!v) return std::nullopt;
    return v->asDouble();
}

std::optional<bool> flag(const platform::Value& window, const char* key) {
    const platform::Value* v = window.find(key);
    if (!v) return std::nullopt;
    return v->asBool();
}

std::optional<Rect> bounds(const platform::Value& window) {
    const platform::Value* v = window.find("kCGWindowBounds");
    if (!v) return std::nullopt;
    auto d = v->asNumberDictionary();
    if (!d) return std::nullopt;
    auto get = [&](const char* k) -> std::optional<double> {
        auto it = d->find(k);
        if (it == d->end()) return std::nullopt;
        return it->second;
    };
    auto x = get("X"), y = get("Y"), w = get("Width"), h = get("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    return Rect(*x, *y, *w, *h);
}

std::optional<int64_t> layer(const platform::Value& window) {
    const platform::Value* v = window.find("kCGWindowLayer");
    if (!v) return std::nullopt;
    return v->asInteger();
}

bool shown(const platform::Value& w) {
    auto alpha = num(w, "kCGWindowAlpha");
    if (alpha && !(*alpha > 0)) return false;
    auto on = flag(w, "kCGWindowIsOnscreen");
    return !on || *on;
}

std::vector<platform::Value> liveList() {
    using namespace platform::ws;
    return WindowServer::shared().windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements);
}

} // namespace

std::atomic<bool> persistValidation{true};
std::atomic<double> captureTimeout{10.0};

bool checkbox() { return platform::privacy::screenCaptureAllowed(); }

bool everValidated() { return platform::Defaults::standard().getBool(validatedKey).value_or(false); }

std::optional<bool> lastCaptureOK() {
    std::lock_guard lk(gMu);
    return gLastOK;
}

void noteCaptureJudged(bool real) {
    std::lock_guard lk(gMu);
    gLastOK = real;
}

namespace {
// Written once: every refresh lands here, on the main thread, so the write
// goes to the preferences' writer rather than waiting on the disk.
void persistValidated() {
    if (persistValidation && !everValidated()) platform::Defaults::standard().setSoon(validatedKey, platform::Value(true));
}
} // namespace

bool working() {
    if (auto ok = lastCaptureOK()) return *ok;
    return everValidated() && checkbox();
}

void recordWindowSuccess() {
    noteCaptureJudged(true);
    persistValidated();
}

namespace {
std::mutex gThreadsMu;
std::condition_variable gThreadsDone;
int gThreads = 0;
} // namespace

void runOnOwnThread(std::function<void()> work) {
    {
        std::lock_guard lk(gThreadsMu);
        ++gThreads;
    }
    const auto counted = [] {
        std::lock_guard lk(gThreadsMu);
        if (--gThreads == 0) gThreadsDone.notify_all();
    };
    // Joined as the process ends; once that began the work is dropped.
    if (!platform::ending::startThread("glyph capture", [work = std::move(work), counted] {
            work();
            counted();
        }))
        counted();
}

bool waitForOwnThreads(double seconds) {
    std::unique_lock lk(gThreadsMu);
    return gThreadsDone.wait_for(lk, std::chrono::duration<double>(seconds), [] { return gThreads == 0; });
}

void validateIfNeeded() {
    if (!checkbox() || lastCaptureOK() || gValidating.exchange(true)) return;
    runOnOwnThread([] {
        (void)captureBand(Rect(0, 0, 120, 24));
        gValidating = false;
    });
}

bool screenCaptureSettled(double uptime, std::optional<double> sinceLogin) {
    const double login = sinceLogin.value_or(uptime);
    return std::min(login, uptime) >= screenCaptureSettleSeconds;
}

bool screenCaptureSettled() {
    auto& ws = platform::ws::WindowServer::shared();
    const double now = platform::Clock::wall();
    const double boot = ws.bootTime(), login = ws.loginTime();
    const double uptime = now - boot;
    std::optional<double> sinceLogin;
    if (login > 0) sinceLogin = now - login;
    return screenCaptureSettled(uptime, sinceLogin);
}

std::optional<Rect> mainDisplayBounds() {
    auto& ws = platform::ws::WindowServer::shared();
    const uint32_t main = ws.mainDisplayId();
    if (main == 0) return std::nullopt;
    for (const auto& s : ws.screens())
        if (s.id == main) return platform::ws::windowToGlobal(s.frame, s.frame.height());
    return std::nullopt;
}

Rect bandCrop(const Rect& rect) {
    auto display = mainDisplayBounds();
    if (!display) return {};
    return integral(rect.intersection(*display));
}

double displayScale() {
    auto& ws = platform::ws::WindowServer::shared();
    const uint32_t main = ws.mainDisplayId();
    for (const auto& s : ws.screens())
        if (s.id == main && s.scale > 0) return s.scale;
    return 2;
}

namespace {
// A small picture of the whole display: a capture that sees draws the desktop
// and the bar in their own colours; a blind one comes back one flat fill.
bool displayLooksCaptured(const platform::capture::DisplayInfo& display, Deadline deadline) {
    platform::capture::Configuration config;
    config.sourceRect = Rect(0, 0, display.frame.width(), display.frame.height());
    config.width = std::max(8, int(display.frame.width() / 4));
    config.height = std::max(8, int(display.frame.height() / 4));
    config.showsCursor = false;
    auto picture = imageNow(platform::capture::Filter::display(display.id), config, deadline);
    if (!picture) return false;
    const platform::PixelData px = picture->pixels();
    std::unordered_set<uint32_t> colours;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            colours.insert(premultiplied(px.at(x, y)));
            if (colours.size() > 1) return true;
        }
    return false;
}
} // namespace

std::optional<Band> captureBand(const Rect& rect) {
    if (!checkbox() || !screenCaptureSettled()) return std::nullopt;
    const Rect crop = bandCrop(rect);
    if (crop.width() < 8 || crop.height() < 8) return std::nullopt;
    const Deadline deadline = deadlineFromNow();
    auto content = contentNow(true, deadline);
    if (!content) {
        noteCaptureJudged(false);
        return std::nullopt;
    }
    const uint32_t main = platform::ws::WindowServer::shared().mainDisplayId();
    const platform::capture::DisplayInfo* display = nullptr;
    for (const auto& d : content->displays)
        if (d.id == main) display = &d;
    if (!display) {
        noteCaptureJudged(false);
        return std::nullopt;
    }
    const double scale = displayScale();
    platform::capture::Configuration config;
    config.sourceRect = crop.offsetBy(-display->frame.minX(), -display->frame.minY());
    config.width = int(scale * crop.width());
    config.height = int(scale * crop.height());
    config.showsCursor = false;
    config.bestResolution = true;
    auto picture = imageNow(platform::capture::Filter::display(display->id), config, deadline);
    if (!picture) {
        noteCaptureJudged(false);
        return std::nullopt;
    }
    const auto words = samples(*picture, 48, 12);
    const size_t n = std::unordered_set<uint32_t>(words.begin(), words.end()).size();
    if (n <= 3) {
        // A flat band may be just what the bar shows there (the divider
        // stretched over it): whether the capture sees is the whole
        // display's question, asked once while nothing has proved it.
        if (lastCaptureOK() != true) {
            const bool sees = displayLooksCaptured(*display, deadline);
            noteCaptureJudged(sees);
            if (sees) persistValidated();
        }
        return std::nullopt;
    }
    noteCaptureJudged(true);
    persistValidated();
    return Band{*picture, scale};
}

std::vector<ItemWindow> itemWindows() {
    if (!checkbox() || !screenCaptureSettled()) return {};
    auto content = contentNow(false, deadlineFromNow());
    if (!content) return {};
    std::vector<ItemWindow> out;
    for (const auto& w : content->windows) {
        const Rect& f = w.frame;
        if (w.layer != statusItemWindowLayer || !(f.minY() < maxItemHeight) || f.height() > maxItemHeight ||
            f.width() < 4 || f.width() > 600)
            continue;
        out.push_back({w.id, f, w.title});
    }
    return out;
}

namespace {
std::optional<platform::Bitmap> windowImage(uint32_t number, const Rect& frame, double scale, Deadline deadline) {
    platform::capture::Configuration config;
    config.width = std::max(8, int(frame.width() * scale));
    config.height = std::max(8, int(frame.height() * scale));
    config.showsCursor = false;
    config.bestResolution = true;
    config.clearBackground = true;
    config.ignoreGlobalClip = true;
    return imageNow(platform::capture::Filter::window(number), config, deadline);
}
} // namespace

std::optional<platform::Bitmap> captureWindow(uint32_t number) {
    if (!screenCaptureSettled()) return std::nullopt;
    const Deadline deadline = deadlineFromNow();
    auto content = contentNow(false, deadline);
    if (!content) return std::nullopt;
    for (const auto& w : content->windows)
        if (w.id == number) return windowImage(number, w.frame, displayScale(), deadline);
    return std::nullopt;
}

std::optional<platform::Bitmap> captureWindow(const ItemWindow& window) {
    if (!screenCaptureSettled()) return std::nullopt;
    return windowImage(window.id, window.frame, displayScale(), deadlineFromNow());
}

std::vector<std::optional<platform::Bitmap>> captureWindows(const std::vector<ItemWindow>& windows, WindowShot shot) {
    const size_t n = windows.size();
    if (n == 0) return {};
    const Deadline deadline = deadlineFromNow();
    if (!shot) {
        // What every window of the pass shares is asked once, not per window.
        if (!screenCaptureSettled()) return std::vector<std::optional<platform::Bitmap>>(n);
        const double scale = displayScale();
        shot = [scale, deadline](const ItemWindow& w) { return windowImage(w.id, w.frame, scale, deadline); };
    }
    // Shared with the threads, which may outlive this call when a capture
    // stalls past the deadline.
    struct Run {
        std::vector<ItemWindow> windows;
        WindowShot shot;
        Deadline deadline;
        std::atomic<size_t> next{0};
        std::mutex mu;
        std::condition_variable cv;
        std::vector<std::optional<platform::Bitmap>> pictures; // guarded by mu
        size_t answered = 0;                                    // guarded by mu
        size_t threadsLeft = 0;                                 // guarded by mu
    };
    auto run = std::make_shared<Run>();
    run->windows = windows;
    run->shot = std::move(shot);
    run->deadline = deadline;
    run->pictures.resize(n);
    const size_t threads = std::min(n, windowCaptureThreads);
    run->threadsLeft = threads;
    for (size_t t = 0; t < threads; ++t)
        runOnOwnThread([run, n] {
            // Windows not begun by the deadline are left: the pass has ended.
            while (std::chrono::steady_clock::now() < run->deadline) {
                const size_t i = run->next++;
                if (i >= n) break;
                auto picture = run->shot(run->windows[i]);
                std::lock_guard lk(run->mu);
                run->pictures[i] = std::move(picture);
                ++run->answered;
                run->cv.notify_all();
            }
            std::lock_guard lk(run->mu);
            if (--run->threadsLeft == 0) run->cv.notify_all();
        });
    std::unique_lock lk(run->mu);
    run->cv.wait_until(lk, deadline, [&] { return run->answered == n || run->threadsLeft == 0; });
    return run->pictures;
}

Rect sliceRect(const Rect& item, const Rect& band, double scale) {
    return Rect((item.minX() - band.minX()) * scale, (item.minY() - band.minY()) * scale, item.width() * scale,
                item.height() * scale);
}

std::optional<platform::Bitmap> cut(const platform::Bitmap& image, const Rect& rect) {
    const int x0 = int(std::lround(rect.minX())), y0 = int(std::lround(rect.minY()));
    const int w = int(std::lround(rect.width())), h = int(std::lround(rect.height()));
    if (w < 1 || h < 1 || x0 < 0 || y0 < 0 || x0 + w > image.pixelWidth() || y0 + h > image.pixelHeight())
        return std::nullopt;
    const platform::PixelData px = image.pixels();
    platform::PixelData out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::copy_n(&px.rgba[(size_t(y0 + y) * size_t(px.width) + size_t(x0)) * 4], size_t(w) * 4,
                    &out.rgba[size_t(y) * size_t(w) * 4]);
    return platform::Bitmap::fromPixels(out, image.scale());
}

std::vector<uint32_t> samples(const platform::PixelData& px, int w, int h) {
    if (px.empty() || w < 1 || h < 1) return {};
    std::vector<uint32_t> out;
    out.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(premultiplied(cell(px, x, y, w, h)));
    return out;
}

std::vector<uint32_t> samples(const platform::Bitmap& image, int w, int h) { return samples(image.pixels(), w, h); }

AlphaProfile alphaProfile(const platform::PixelData& px, int w, int h) {
    AlphaProfile p;
    const auto cells = samples(px, w, h);
    if (cells.empty()) return p;
    std::unordered_set<uint32_t> seen;
    int transparent = 0;
    bool mono = true;
    for (uint32_t c : cells) {
        const int a = int(c >> 24);
        if (a == 0) {
            ++transparent;
            continue;
        }
        seen.insert(c);
        const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
        if (std::abs(r - g) > 24 || std::abs(g - b) > 24 || std::abs(r - b) > 24) mono = false;
    }
    p.transparentFraction = double(transparent) / double(cells.size());
    p.distinct = int(seen.size());
    p.monochrome = mono;
    return p;
}

AlphaProfile alphaProfile(const platform::Bitmap& image, int w, int h) { return alphaProfile(image.pixels(), w, h); }

int distinctSampleColors(const platform::Bitmap& image) {
    const auto s = samples(image, 48, 12);
    return int(std::unordered_set<uint32_t>(s.begin(), s.end()).size());
}

bool looksReal(const platform::Bitmap& image) { return distinctSampleColors(image) > 3; }
bool sliceLooksReal(const platform::Bitmap& image) { return distinctSampleColors(image) > 1; }

bool windowCaptureLooksReal(const AlphaProfile& p) {
    return p.transparentFraction > 0.02 && p.transparentFraction < 0.995 && p.distinct > 1;
}

bool windowCaptureLooksReal(const platform::Bitmap& image) { return windowCaptureLooksReal(alphaProfile(image, 48, 16)); }

bool isTemplateArt(const platform::Bitmap& image) { return alphaProfile(image, 48, 16).monochrome; }

bool clippedAtBothEdges(const platform::Bitmap& image) {
    const auto s = samples(image, 48, 12);
    if (s.size() != 576) return false;
    const int w = 48, h = 12;
    auto ch = [](uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); };
    const uint32_t corners[4] = {s[0], s[w - 1], s[size_t((h - 1) * w)], s[size_t(h * w - 1)]};
    int bg[3];
    for (int i = 0; i < 3; ++i) bg[i] = (ch(corners[0], i) + ch(corners[1], i) + ch(corners[2], i) + ch(corners[3], i)) / 4;
    auto differs = [&](uint32_t c) {
        return std::abs(ch(c, 0) - bg[0]) + std::abs(ch(c, 1) - bg[1]) + std::abs(ch(c, 2) - bg[2]) > 90;
    };
    int left = 0, right = 0;
    for (int y = 0; y < h; ++y) {
        if (differs(s[size_t(y * w)])) ++left;
        if (differs(s[size_t(y * w + w - 1)])) ++right;
    }
    if (left <= 1) return false;
    return right > 1;
}

std::optional<size_t> firstFullyInside(const std::vector<Rect>& rects, const Rect& container) {
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (!finite(r) || r.isEmpty()) continue;
        if (containsRect(container, r)) return i;
    }
    return std::nullopt;
}

bool iconsRender(int rendered, int sliced) { return sliced < 2 * rendered; }

bool isStatusItemWindow(const platform::Value& window) {
    auto l = layer(window);
    if (!l || *l != statusItemWindowLayer) return false;
    auto alpha = num(window, "kCGWindowAlpha");
    if (alpha && !(*alpha > 0)) return false;
    auto on = flag(window, "kCGWindowIsOnscreen");
    if (on && !*on) return false;
    auto b = bounds(window);
    if (b && b->height() > maxItemHeight) return false;
    return true;
}

int statusItemWindowCount(const std::vector<platform::Value>& windows, std::optional<Rect> within) {
    int n = 0;
    for (const auto& w : windows) {
        if (!isStatusItemWindow(w)) continue;
        if (within) {
            auto b = bounds(w);
            if (!b || !b->intersects(*within)) continue;
        }
        ++n;
    }
    return n;
}

std::vector<Rect> onScreenStatusItemRects() {
    std::vector<Rect> out;
    for (const auto& w : liveList())
        if (isStatusItemWindow(w))
            if (auto b = bounds(w)) out.push_back(*b);
    return out;
}

OnScreenCount statusItemWindowsOnScreenNow(std::optional<Rect> within) {
    const auto list = liveList();
    return {statusItemWindowCount(list, within), statusItemWindowCount(list, std::nullopt)};
}

bool menuBarWindowShowsStrip(const std::vector<platform::Value>& windows, std::optional<Rect> strip) {
    if (!strip || !finite(*strip) || strip->isEmpty()) return false;
    bool barShows = false, covered = false;
    for (const auto& w : windows) {
        auto l = layer(w);
        if (!l || !shown(w)) continue;
        auto b = bounds(w);
        if (*l == mainMenuWindowLayer && b && b->intersects(*strip)) barShows = true;
        if (*l == 0 && (!b || b->intersects(*strip))) covered = true;
    }
    return barShows && !covered;
}

bool menuBarWindowShowsStripNow(std::optional<Rect> strip) { return menuBarWindowShowsStrip(liveList(), strip); }

std::vector<std::string> statusWindowsDescribed(const std::vector<platform::Value>& windows) {
    std::vector<std::string> out;
    for (const auto& w : windows) {
        auto l = layer(w);
        if (!l || *l != statusItemWindowLayer) continue;
        std::string owner = "unknown owner";
        if (const platform::Value* o = w.find("kCGWindowOwnerName"))
            if (auto s = o->asString()) owner = *s;
        std::string line = owner + " ";
        if (auto b = bounds(w)) {
            line += std::to_string(int64_t(b->width())) + "x" + std::to_string(int64_t(b->height())) + " at " +
                    std::to_string(int64_t(b->minX())) + "," + std::to_string(int64_t(b->minY()));
        } else {
            line += "no bounds";
        }
        if (!isStatusItemWindow(w)) line += " (not an item: taller than a bar, hidden or transparent)";
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> statusWindowsOnScreenDescribed() { return statusWindowsDescribed(liveList()); }

void resetForTests() {
    std::lock_guard lk(gMu);
    gLastOK.reset();
    persistValidation = true;
    captureTimeout = 10.0;
}

} // namespace orv::GlyphCapture
