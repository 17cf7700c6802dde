#include "Orvelline/glyphs/GlyphStore.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/glyphs/WindowMatch.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

constexpr char kSep = '\x01';
constexpr char kKeySep = '\x02';

// Runs `work` on a thread of its own (the captures inside it wait for
// completions delivered on the shared pool, so it must not hold a pool
// thread) and hands its answer to `then` on the main thread.
template <class T>
void offMain(std::function<T()> work, std::function<void(T)> then) {
    auto job = std::make_shared<std::pair<std::function<T()>, std::function<void(T)>>>(std::move(work), std::move(then));
    GlyphCapture::runOnOwnThread([job] {
        auto result = std::make_shared<T>(job->first());
        platform::MainLoop::post([job, result] { job->second(std::move(*result)); });
    });
}

bool matchTest(const GlyphStore::InkShape& r, const GlyphStore::InkShape& shape) {
    const double ratio = r.aspect / std::max(shape.aspect, 0.001);
    if (!(ratio > 0.7 && ratio < 1.43)) return false;
    if (GlyphStore::density(r) > 0.7 || GlyphStore::density(shape) > 0.7) return false;
    const size_t n = std::min(r.cells.size(), shape.cells.size());
    int uni = 0, inter = 0;
    for (size_t i = 0; i < n; ++i) {
        if (r.cells[i] || shape.cells[i]) ++uni;
        if (r.cells[i] && shape.cells[i]) ++inter;
    }
    return uni >= 1 && double(inter) / double(uni) >= 0.8;
}

platform::Image imageOf(const platform::Bitmap& picture, platform::Size points) {
    return platform::Image::fromBitmap(picture, points);
}

// The setter's count right after a curtain pass opened the curtain, while
// that pass is under way (main thread).
std::optional<uint64_t> gCurtainOpenedAt;

// Puts the curtain back only when nobody set it since the pass opened it: a
// person's re-open or collapse meanwhile wins.
void closeCurtainIfStillOurs() {
    if (!gCurtainOpenedAt) return;
    const bool ours = CurtainState::changeCount() == *gCurtainOpenedAt;
    gCurtainOpenedAt.reset();
    if (!ours) return;
    Curtain::setCollapsed(true, StageCause::glyphCapture);
    SettingsBridge::run(SettingsBridge::syncHide);
}

} // namespace

GlyphStore& GlyphStore::shared() {
    static GlyphStore* store = new GlyphStore(); // lives for the process
    return *store;
}

void GlyphStore::resetForTests() {
    glyphs.clear();
    lastRefresh = -1e18;
    refreshing = false;
    refusedIdentities.clear();
    judgedShapes_.clear();
    byIdentity.clear();
    liveCount.clear();
    archive = {};
    archiveLoaded = false;
    keeper_.reset();
    preload_.reset();
    lastFromWindows = lastFromBand = lastRefused = 0;
    windowSourced.clear();
    refreshesRefusedByToggle = 0;
    notificationsPosted = 0;
}

std::string GlyphStore::identity(const BarItem& item) {
    std::string bundle;
    if (auto app = platform::ws::WindowServer::shared().app(item.pid))
        if (app->bundleId) bundle = *app->bundleId;
    return bundle + kSep + item.label;
}

std::string GlyphStore::glyphKey(const std::string& identity, double x) {
    return identity + kKeySep + std::to_string(int64_t(std::llround(x)));
}

std::string GlyphStore::glyphKey(const BarItem& item) { return glyphKey(identity(item), item.frame.minX()); }

bool GlyphStore::loneShotSpeaksFor(double shotX, double itemX, int liveSiblings) {
    return std::abs(shotX - itemX) <= nearestGlyphBound || liveSiblings < 2;
}

std::optional<platform::Image> GlyphStore::sameAppShot(const std::string& identity, const Shots& shots,
                                                       const std::map<std::string, int>& live) {
    std::string bundle;
    size_t start = 0;
    while (start <= identity.size()) {
        size_t end = identity.find(kSep, start);
        if (end == std::string::npos) end = identity.size();
        if (end > start) {
            bundle = identity.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (bundle.empty()) return std::nullopt;
    const std::string prefix = bundle + kSep;
    int liveSum = 0;
    for (const auto& [id, n] : live)
        if (id.rfind(prefix, 0) == 0) liveSum += n;
    if (liveSum > 1) return std::nullopt;
    const std::vector<Shot>* only = nullptr;
    int found = 0;
    for (const auto& [id, list] : shots)
        if (id.rfind(prefix, 0) == 0) {
            ++found;
            only = &list;
        }
    if (found == 1 && only->size() == 1) return only->front().image;
    return std::nullopt;
}

bool GlyphStore::isOwnIdentity(const std::string& identity) {
    const size_t sep = identity.find(kSep);
    const std::string bundle = platform::intl::asciiLower(identity.substr(0, sep));
    const std::string label = sep == std::string::npos ? std::string() : identity.substr(sep + 1);
    return bundle.find("trovanel") != std::string::npos || bundle.find("orvelline") != std::string::npos ||
           label.rfind("Orvelline", 0) == 0;
}

bool GlyphStore::isOwnControl(const std::string& identity) {
    if (!isOwnIdentity(identity)) return false;
    const size_t sep = identity.rfind(kSep);
    const std::string tail = sep == std::string::npos ? identity : identity.substr(sep + 1);
    return tail.rfind("Orvelline", 0) == 0;
}

std::optional<GlyphStore::InkShape> GlyphStore::inkShape(const platform::Image& image) {
    const int W = std::clamp(int(std::lround(image.size().width * 2)), 8, 240);
    const int H = std::clamp(int(std::lround(image.size().height * 2)), 8, 80);
    auto bitmap = platform::Bitmap::makePixels(W, H, 1.0);
    if (!bitmap) return std::nullopt;
    {
        platform::Context ctx(*bitmap);
        ctx.setFillColor(platform::Color::white(0.5));
        ctx.fillRect(platform::Rect(0, 0, W, H));
        ctx.drawImage(image, platform::Rect(0, 0, W, H));
    }
    const platform::PixelData px = bitmap->pixels();
    if (px.width != W || px.height != H) return std::nullopt;
    const size_t n = size_t(W) * size_t(H);
    std::vector<double> lum(n);
    for (size_t i = 0; i < n; ++i)
        lum[i] = (0.299 * px.rgba[i * 4] + 0.587 * px.rgba[i * 4 + 1] + 0.114 * px.rgba[i * 4 + 2]) / 255.0;
    std::vector<double> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + long(n / 2), sorted.end());
    const double median = sorted[n / 2];
    std::vector<bool> ink(n);
    size_t inkCount = 0;
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            if (std::abs(lum[i] - median) > 0.22) {
                ink[i] = true;
                ++inkCount;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    const double fraction = double(inkCount) / double(n);
    if (!(fraction > 0.02 && fraction < 0.85)) return std::nullopt;
    const int bw = right - left + 1, bh = bottom - top + 1;
    if (bw < 3 || bh < 3) return std::nullopt;
    InkShape shape;
    shape.cells.assign(256, false);
    for (int r = 0; r < 16; ++r) {
        const int y0 = top + (r * bh) / 16;
        const int y1 = std::min(H, std::max(top + ((r + 1) * bh) / 16, y0 + 1));
        for (int c = 0; c < 16; ++c) {
            const int x0 = left + (c * bw) / 16;
            const int x1 = std::min(W, std::max(left + ((c + 1) * bw) / 16, x0 + 1));
            int total = 0, set = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    ++total;
                    if (ink[size_t(y) * size_t(W) + size_t(x)]) ++set;
                }
            shape.cells[size_t(r * 16 + c)] = total > 0 && double(set) >= 0.3 * double(total);
        }
    }
    shape.aspect = double(bw) / double(bh);
    return shape;
}

double GlyphStore::density(const InkShape& shape) {
    const auto set = std::count(shape.cells.begin(), shape.cells.end(), true);
    return double(set) / double(std::max<size_t>(1, shape.cells.size()));
}

bool GlyphStore::sameShape(const InkShape& a, const InkShape& b) { return matchTest(a, b); }

std::vector<GlyphStore::InkShape> GlyphStore::ownShapes(const Shots& shots) {
    int64_t fingerprint = 1469598103;
    auto mix = [&](uint64_t v) { fingerprint = int64_t((uint64_t(fingerprint) ^ v) * 1099511628211ull); };
    for (const auto& [id, list] : shots) { // map order: ascending identities
        if (!isOwnControl(id)) continue;
        mix(std::hash<std::string>{}(id));
        for (const auto& s : list) mix(s.serial);
    }
    if (ownShapeCache_ && ownShapeCache_->first == fingerprint) return ownShapeCache_->second;
    std::vector<InkShape> shapes;
    for (double side : {18.0, 22.0})
        if (auto mark = orvellineMark(side))
            if (auto s = inkShape(*mark)) shapes.push_back(*s);
    for (const auto& [id, list] : shots) {
        if (!isOwnControl(id)) continue;
        for (const auto& shot : list)
            if (auto s = inkShape(shot.image))
                if (s->aspect >= 0.45 && s->aspect <= 2.2 && density(*s) <= 0.7) shapes.push_back(*s);
    }
    ownShapeCache_ = std::make_pair(fingerprint, shapes);
    return shapes;
}

std::optional<GlyphStore::InkShape> GlyphStore::shapeOfCandidate(const std::string& identity,
                                                                  const platform::Image& image) {
    auto it = judgedShapes_.find(identity);
    if (it != judgedShapes_.end() && it->second.image.drawsSameAs(image)) return it->second.shape;
    auto shape = inkShape(image);
    judgedShapes_.insert_or_assign(identity, JudgedShape{image, shape});
    return shape;
}

std::optional<platform::Image> GlyphStore::glyph(const std::string& identity, std::optional<double> x) {
    if (!GlyphSetting::enabled()) return std::nullopt;
    loadArchiveIfNeeded();
    std::optional<platform::Image> candidate;
    auto it = byIdentity.find(identity);
    if (it == byIdentity.end() || it->second.empty()) {
        candidate = sameAppShot(identity, byIdentity, liveCount);
    } else if (it->second.size() == 1) {
        const Shot& shot = it->second.front();
        if (shot.x == 0 || !x) {
            candidate = shot.image;
        } else {
            auto live = liveCount.find(identity);
            if (live != liveCount.end() && !loneShotSpeaksFor(shot.x, *x, live->second)) return std::nullopt;
            candidate = shot.image;
        }
    } else if (const auto live = liveCount.find(identity); !x || (live != liveCount.end() && live->second < 2)) {
        // One live item with this identity: every shot is of it, wherever it
        // has moved since; the place only tells apart items that share one.
        candidate = it->second.back().image;
    } else {
        const Shot* best = nullptr;
        double bestD = 0;
        for (const auto& s : it->second) {
            const double d = std::abs(s.x - *x);
            if (!best || d < bestD) {
                best = &s;
                bestD = d;
            }
        }
        if (bestD > nearestGlyphBound) return std::nullopt;
        candidate = best->image;
    }
    if (!candidate) return std::nullopt;
    if (isOwnIdentity(identity)) return candidate;
    const auto shape = shapeOfCandidate(identity, *candidate);
    if (!shape) return candidate;
    const auto refs = ownShapes(byIdentity);
    const bool refused = std::any_of(refs.begin(), refs.end(), [&](const InkShape& r) { return matchTest(r, *shape); });
    if (refused) {
        if (refusedIdentities.insert(identity).second) {
            std::string shown = identity;
            std::replace(shown.begin(), shown.end(), kSep, '|');
            size_t at = 0;
            while ((at = shown.find('|', at)) != std::string::npos) {
                shown.replace(at, 1, " | ");
                at += 3;
            }
            EventLog::record("glyph.refused",
                             shown + ": the stored picture has the shape of a Orvelline mark; the app's icon draws instead");
        }
        return std::nullopt;
    }
    refusedIdentities.erase(identity);
    return candidate;
}

struct GlyphStore::Keeper {
    GlyphArchive::Index index;
    bool dirty = false;
};

struct GlyphStore::Loaded {
    GlyphArchive::Index index;
    std::vector<std::pair<std::string, platform::Image>> images;
};

namespace {
platform::SerialQueue& archiveQueue();
} // namespace

GlyphStore::Loaded GlyphStore::readArchive() {
    GlyphStore::Loaded loaded;
    bool clean = false;
    loaded.index = GlyphArchive::loadIndex(&clean);
    for (const auto& [id, entry] : loaded.index) {
        if (entry.live) continue;
        if (auto img = GlyphArchive::image(entry)) loaded.images.emplace_back(id, *img);
    }
    // Only the app tidies the folder, and only after an index that read whole:
    // a damaged one names nothing, and every photograph would go.
    if (clean && GlyphArchive::writable() && !GlyphArchive::damagedIndexKept())
        for (const auto& stray : GlyphArchive::strayFiles(loaded.index)) GlyphArchive::remove(stray);
    return loaded;
}

void GlyphStore::adopt(Loaded loaded) {
    archiveLoaded = true;
    archive = std::move(loaded.index);
    keeper_ = std::make_shared<Keeper>();
    keeper_->index = archive;
    for (auto& [id, img] : loaded.images) byIdentity[id] = {Shot{0, std::move(img), nextSerial_++}};
}

void GlyphStore::preloadArchive() {
    if (archiveLoaded || preload_ || !GlyphSetting::enabled()) return;
    preload_ = std::make_shared<Loaded>();
    archiveQueue().async([slot = preload_, life = lifeline()] {
        *slot = readArchive();
        platform::MainLoop::post([slot, life] {
            auto alive = life.lock();
            if (!alive || (*alive)->preload_ != slot) return; // loaded or reset since
            (*alive)->preload_.reset();
            (*alive)->adopt(std::move(*slot));
        });
    });
}

void GlyphStore::loadArchiveIfNeeded() {
    if (archiveLoaded) return;
    if (!preload_) {
        adopt(readArchive());
        return;
    }
    // The read is on the queue, or done: waiting orders it before this.
    waitForArchive();
    auto slot = std::move(preload_);
    adopt(std::move(*slot));
}

namespace {
platform::SerialQueue& archiveQueue() {
    static auto* q = new platform::SerialQueue("com.zentrova.orvelline.glyphs", platform::QoS::Utility);
    return *q;
}
} // namespace

void GlyphStore::waitForArchive() { archiveQueue().sync([] {}); }
void GlyphStore::onArchiveQueueForTests(std::function<void()> block) { archiveQueue().async(std::move(block)); }

void GlyphStore::store(const std::string& key, const std::string& identity, double x, const platform::Image& image) {
    loadArchiveIfNeeded();
    glyphs.insert_or_assign(key, image);
    auto& shots = byIdentity[identity];
    shots.erase(std::remove_if(shots.begin(), shots.end(),
                               [&](const Shot& s) { return std::abs(s.x - x) < 1 || (x != 0 && s.x == 0); }),
                shots.end());
    shots.push_back(Shot{x, image, nextSerial_++});
    // An item's left edge moves with every width change beside it: keep one
    // shot per live item of the identity (the newest), or the store grows by
    // a photograph at each new place for as long as the app runs.
    const auto live = liveCount.find(identity);
    const size_t keep = size_t(std::max(1, live == liveCount.end() ? 1 : live->second));
    if (shots.size() > keep) {
        const auto dropped = shots.size() - keep;
        for (size_t i = 0; i < dropped; ++i)
            if (const auto old = glyphKey(identity, shots[i].x); old != key) glyphs.erase(old);
        shots.erase(shots.begin(), shots.begin() + std::ptrdiff_t(dropped));
    }

    if (!GlyphArchive::writable()) return; // command-line runs keep photographs in memory
    // The file work runs in the order of the stores, against the queue's own
    // copy of the index, so each store sees what the one before it wrote.
    const bool deferIndex = refreshDepth_ > 0;
    if (!keeper_) keeper_ = std::make_shared<Keeper>(Keeper{archive, false});
    archiveQueue().async([keeper = keeper_, identity, image, deferIndex, life = lifeline()] {
        auto entry = keeper->index.find(identity);
        if (entry != keeper->index.end() && entry->second.live) return;
        const platform::PixelData pixels = GlyphArchive::pixelsOf(image);
        const uint64_t hash = GlyphArchive::pixelHash(pixels);
        // The same photograph as the file holds: nothing to encode or read.
        if (entry != keeper->index.end() && GlyphArchive::holds(entry->second.file, hash)) return;
        const auto png = GlyphArchive::png(pixels);
        if (!png) return;
        std::optional<GlyphArchive::Entry> changed;
        if (entry != keeper->index.end()) {
            const auto onDisk = GlyphArchive::read(entry->second.file);
            if (onDisk && *onDisk == *png) {
                GlyphArchive::noteHolds(entry->second.file, hash);
                return;
            }
            // A file deleted by hand says nothing about the item: write it again.
            if (!onDisk && !platform::fs::exists(GlyphArchive::dir() + "/" + entry->second.file)) {
                if (GlyphArchive::write(*png, entry->second.file)) GlyphArchive::noteHolds(entry->second.file, hash);
                return;
            }
            entry->second.live = true;
            GlyphArchive::remove(entry->second.file);
            changed = entry->second;
        } else {
            GlyphArchive::Entry e{GlyphArchive::fileName(identity), image.size().width, image.size().height,
                                  image.isTemplate(), false};
            if (!GlyphArchive::write(*png, e.file)) return;
            GlyphArchive::noteHolds(e.file, hash);
            keeper->index[identity] = e;
            changed = e;
        }
        keeper->dirty = true;
        if (!deferIndex) {
            GlyphArchive::saveIndex(keeper->index);
            keeper->dirty = false;
        }
        platform::MainLoop::post([life, keeper, identity, entry = *changed] {
            auto alive = life.lock();
            if (!alive || (*alive)->keeper_ != keeper) return; // reset since: a new archive
            (*alive)->archive[identity] = entry;
        });
    });
}

namespace {
std::string bundleOfIdentity(const std::string& identity) {
    const size_t end = identity.find(kSep);
    return end == std::string::npos ? std::string() : identity.substr(0, end);
}
} // namespace

void GlyphStore::forgetStaleLabels() {
    std::set<std::string> liveBundles;
    for (const auto& [id, n] : liveCount)
        if (n > 0) liveBundles.insert(bundleOfIdentity(id));
    liveBundles.erase(std::string());
    std::set<std::string> stale;
    auto consider = [&](const std::string& id) {
        if (!liveCount.count(id) && liveBundles.count(bundleOfIdentity(id))) stale.insert(id);
    };
    for (const auto& [id, shots] : byIdentity) consider(id);
    for (const auto& [id, entry] : archive) consider(id);
    if (stale.empty()) return;
    for (const auto& id : stale) {
        byIdentity.erase(id);
        judgedShapes_.erase(id);
        archive.erase(id);
        const std::string prefix = id + kKeySep;
        for (auto it = glyphs.lower_bound(prefix); it != glyphs.end() && it->first.rfind(prefix, 0) == 0;)
            it = glyphs.erase(it);
    }
    if (!GlyphArchive::writable()) return;
    if (!keeper_) keeper_ = std::make_shared<Keeper>(Keeper{archive, false});
    archiveQueue().async([keeper = keeper_, stale] {
        for (const auto& id : stale) {
            auto entry = keeper->index.find(id);
            if (entry == keeper->index.end()) continue;
            GlyphArchive::remove(entry->second.file);
            keeper->index.erase(entry);
            keeper->dirty = true;
        }
    });
}

void GlyphStore::saveIndex() {
    // A refresh writes the index once at its end instead of once per photograph.
    if (!keeper_) return;
    archiveQueue().async([keeper = keeper_] {
        if (!keeper->dirty) return;
        GlyphArchive::saveIndex(keeper->index);
        keeper->dirty = false;
    });
}

int GlyphStore::archivedCount() const {
    return int(std::count_if(archive.begin(), archive.end(), [](const auto& p) { return !p.second.live; }));
}

int GlyphStore::liveReadoutCount() const {
    return int(std::count_if(archive.begin(), archive.end(), [](const auto& p) { return p.second.live; }));
}

// ---- Refresh ---------------------------------------------------------

void GlyphStore::refreshIfStale(std::optional<std::vector<BarItem>> items, bool force, bool expandHidden) {
    // Every gate only returns, so the cheapest (the age) goes first.
    if (!force && platform::Clock::wall() - lastRefresh <= staleAfter) return;
    if (!GlyphSetting::enabled()) return;
    if (!force && (!GlyphCapture::checkbox() || !GlyphCapture::everValidated())) return;
    if (refreshing) return;
    refreshing = true;
    // The person's own input, the same measure every unasked bar change waits on.
    const bool expand =
        expandHidden && (force || BarServices::secondsSinceLastInputNow() >= BarServices::inputIdleFloor);
    platform::MainLoop::post(whileAlive([items = std::move(items), expand](GlyphStore& self) mutable {
        self.refresh(std::move(items), expand, self.whileAlive([](GlyphStore& s) { s.refreshing = false; }));
    }));
}

void GlyphStore::refreshAndWait(bool expandHidden) {
    auto done = std::make_shared<bool>(false);
    platform::MainLoop::post(whileAlive([done, expandHidden](GlyphStore& self) {
        self.refresh(std::nullopt, expandHidden, [done] { *done = true; });
    }));
    // The captures run on real threads, so the bound is real time even on a
    // virtual clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*done && std::chrono::steady_clock::now() < deadline && !platform::MainLoop::exitRequested()) {
        platform::MainLoop::runFor(0.05);
        if (platform::Clock::isVirtual()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void GlyphStore::refresh(std::optional<std::vector<BarItem>> seed, bool expandHidden, std::function<void()> done) {
    if (!GlyphSetting::enabled()) {
        ++refreshesRefusedByToggle;
        if (done) done();
        return;
    }
    ++refreshDepth_;
    // The archive is read on its queue while the bar is photographed, so the
    // stores that follow find it loaded instead of reading it themselves.
    preloadArchive();
    if (seed) return photograph(std::move(*seed), expandHidden, std::move(done));
    // The bar is walked off the main thread.
    Census::menuBarItemsOffMain(whileAlive([expandHidden, done](GlyphStore& self, std::vector<BarItem> items) {
        self.photograph(std::move(items), expandHidden, done);
    }));
}

void GlyphStore::photograph(std::vector<BarItem> walked, bool expandHidden, std::function<void()> done) {
    auto items = std::make_shared<std::vector<BarItem>>(std::move(walked));
    const int visible = int(items->size());
    liveCount.clear();
    for (const auto& item : *items) ++liveCount[identity(item)];
    forgetStaleLabels();
    windowSourced.clear();
    captureItemWindows(*items, whileAlive([items, expandHidden, done, visible](GlyphStore& self, int w) {
        self.lastFromWindows = w;
        std::vector<BarItem> shown;
        for (const auto& i : *items)
            if (!i.isOffscreen()) shown.push_back(i);
        self.captureAndSlice(shown, self.whileAlive([items, expandHidden, done, w, visible](GlyphStore& self, int b) {
            self.lastFromBand = b;
            if (!expandHidden) {
                self.finish(w + b, visible, done);
                return;
            }
            self.curtainPass(*items, self.whileAlive([done, w, b, visible](GlyphStore& self, int b2) {
                self.finish(w + b + b2, visible, done);
            }));
        }));
    }));
}

void GlyphStore::finish(int total, int itemsVisible, const std::function<void()>& done) {
    if (--refreshDepth_ == 0) saveIndex();
    lastRefresh = platform::Clock::wall();
    // The permission record lives in the support folder: only the app re-writes it.
    if (GlyphArchive::writable()) Permissions::refresh(itemsVisible);
    if (total >= 1) {
        ++notificationsPosted;
        platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
    }
    if (done) done();
}

void GlyphStore::captureItemWindows(const std::vector<BarItem>& items, std::function<void(int)> then) {
    if (!GlyphSetting::enabled()) return then(0);
    std::vector<WindowMatch::Item> eligible;
    auto ids = std::make_shared<std::map<std::string, std::pair<std::string, double>>>();
    for (const auto& i : items) {
        if (i.frame.width() < 4 || i.frame.height() < 4) continue;
        const std::string id = identity(i);
        const std::string key = glyphKey(id, i.frame.minX());
        eligible.push_back({key, i.frame});
        (*ids)[key] = {id, i.frame.minX()};
    }
    if (eligible.empty()) return then(0);
    // The photographs as images, judged and made off the main thread.
    struct Taken {
        int refused = 0;
        bool any = false;
        std::vector<std::pair<std::string, platform::Image>> images;
    };
    // Each window is captured from the listing the pass takes, not listed again.
    GlyphCapture::WindowShot shot;
    if (captureWindow) shot = [hook = captureWindow](const GlyphCapture::ItemWindow& w) { return hook(w.id); };
    offMain<Taken>(
        [eligible, shot] {
            Taken t;
            const auto windows = GlyphCapture::itemWindows();
            if (windows.empty()) return t;
            t.any = true;
            const auto result = WindowMatch::match(eligible, windows);
            t.refused = result.refused;
            std::map<uint32_t, platform::Rect> frames;
            for (const auto& w : windows) frames[w.id] = w.frame;
            std::vector<std::string> keys;
            std::vector<GlyphCapture::ItemWindow> wanted;
            for (const auto& [key, number] : result.pairs) {
                keys.push_back(key);
                wanted.push_back({number, frames[number], {}});
            }
            const auto pictures = GlyphCapture::captureWindows(wanted, shot);
            for (size_t i = 0; i < pictures.size(); ++i) {
                if (!pictures[i]) continue;
                const platform::Bitmap& picture = *pictures[i];
                // One look at the pixels judges the picture and tells template art.
                const GlyphCapture::AlphaProfile profile = GlyphCapture::alphaProfile(picture, 48, 16);
                if (!GlyphCapture::windowCaptureLooksReal(profile)) continue;
                platform::Size size{wanted[i].frame.width(), wanted[i].frame.height()};
                if (!(size.width > 0 && size.height > 0))
                    size = {double(picture.pixelWidth() / 2), double(picture.pixelHeight() / 2)};
                platform::Image image = imageOf(picture, size);
                image.setTemplate(profile.monochrome);
                t.images.emplace_back(keys[i], std::move(image));
            }
            return t;
        },
        [life = lifeline(), ids, then](Taken t) {
            auto alive = life.lock();
            if (!alive || !t.any) return then(0); // a store that is gone stores nothing
            GlyphStore& self = **alive;
            self.lastRefused = t.refused;
            int stored = 0;
            for (auto& [key, image] : t.images) {
                auto where = ids->find(key);
                self.store(key, where != ids->end() ? where->second.first : key,
                           where != ids->end() ? where->second.second : 0, image);
                self.windowSourced.insert(key);
                ++stored;
            }
            if (stored >= 1) GlyphCapture::recordWindowSuccess();
            then(stored);
        });
}

void GlyphStore::captureAndSlice(const std::vector<BarItem>& items, std::function<void(int)> then) {
    if (!GlyphSetting::enabled()) return then(0);
    auto eligible = std::make_shared<std::vector<BarItem>>();
    platform::Rect band;
    for (const auto& i : items)
        if (i.frame.width() >= 8 && i.frame.height() >= 8) {
            eligible->push_back(i);
            band = band.unionWith(i.frame);
        }
    if (eligible->empty()) return then(0);
    // The band is cut into slices off the main thread; an item its own
    // window already photographed is left out.
    struct Slice {
        size_t index; // into eligible
        platform::Image image;
    };
    auto keys = std::make_shared<std::vector<std::string>>();
    std::vector<bool> wanted;
    for (const auto& item : *eligible) {
        keys->push_back(glyphKey(item));
        wanted.push_back(!windowSourced.count(keys->back()));
    }
    // Every item already has its own window's photograph: no band to cut.
    if (std::none_of(wanted.begin(), wanted.end(), [](bool w) { return w; })) return then(0);
    using Taken = std::optional<std::vector<Slice>>;
    offMain<Taken>(
        [band, eligible, wanted]() -> Taken {
            const auto picture = GlyphCapture::captureBand(band);
            if (!picture) return std::nullopt;
            const platform::Rect crop = GlyphCapture::bandCrop(band);
            std::vector<Slice> slices;
            for (size_t i = 0; i < eligible->size(); ++i) {
                if (!wanted[i]) continue;
                const BarItem& item = (*eligible)[i];
                const platform::Rect rect = GlyphCapture::sliceRect(item.frame, crop, picture->scale);
                auto piece = GlyphCapture::cut(picture->image, rect);
                if (!piece || !GlyphCapture::sliceLooksReal(*piece) || GlyphCapture::clippedAtBothEdges(*piece))
                    continue;
                slices.push_back({i, imageOf(*piece, platform::Size{item.frame.width(), item.frame.height()})});
            }
            return slices;
        },
        [life = lifeline(), eligible, keys, then](Taken slices) {
            auto alive = life.lock();
            if (!alive || !slices) return then(0);
            GlyphStore& self = **alive;
            int stored = 0;
            for (const auto& [i, image] : *slices) {
                const std::string& key = (*keys)[i];
                if (self.windowSourced.count(key)) continue;
                const BarItem& item = (*eligible)[i];
                self.store(key, identity(item), item.frame.minX(), image);
                ++stored;
            }
            then(stored);
        });
}

void GlyphStore::curtainPass(const std::vector<BarItem>& items, std::function<void(int)> then) {
    const int self = platform::host::pid();
    const BarItem* hidden = nullptr;
    for (const auto& i : items)
        if (i.isOffscreen() && !glyphs.count(glyphKey(i)) && i.pid != self) {
            hidden = &i;
            break;
        }
    const bool dragging = isDragging && isDragging();
    if (!hidden || !GlyphSetting::enabled() || !Curtain::collapsed() || dragging) return then(0);
    Curtain::setCollapsed(false, StageCause::glyphCapture);
    gCurtainOpenedAt = CurtainState::changeCount();
    SettingsBridge::run(SettingsBridge::syncHide);
    platform::MainLoop::postAfter(curtainSettle, [life = lifeline(), then] {
        // Put back also when the store is gone.
        auto putBack = [then](int b2) {
            closeCurtainIfStillOurs();
            then(b2);
        };
        if (!life.lock()) return putBack(0);
        // The bar with the curtain open, walked off the main thread.
        Census::walkFreshOffMain([life, putBack](std::optional<Census::Walk> walk) {
            auto alive = life.lock();
            if (!alive || !walk) return putBack(0);
            std::vector<BarItem> shown;
            for (const auto& i : walk->items)
                if (!i.isOffscreen()) shown.push_back(i);
            (*alive)->captureAndSlice(shown, putBack);
        });
    });
}

void GlyphStore::closeCurtainLeftOpen() { closeCurtainIfStillOurs(); }

} // namespace orv
