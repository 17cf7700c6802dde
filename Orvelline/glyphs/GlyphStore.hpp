#pragma once
// The shared store of other applications' menu-bar item photographs: one
// per item (keyed by identity and left edge), a guard that refuses a
// photograph shaped like this app's own logo, the on-disk archive of one
// photograph per identity, and the refresh that photographs the bar (each
// item through its own window, the rest cut from a band of the bar, hidden
// items by opening the curtain for a moment). Main thread only; the blocks a
// store posts hold it weakly and do nothing once it is gone. The archive's
// files are encoded, compared and written in turn on a queue of their own;
// `archive` follows as each write lands back on the main thread.
// No file of `app` fills its hooks: `isDragging` is filled by the boards
// (`boards/BucketController.cpp`); `captureWindow` is a test seam
// (`tests/glyphs/GlyphStoreTest.cpp`).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "platform/graphics/Image.hpp"

namespace orv {

class GlyphStore {
public:
    struct InkShape {
        std::vector<bool> cells; // 16 x 16, rows from the top
        double aspect = 0;
    };
    struct Shot {
        double x = 0; // 0: place unknown (seeded from the archive)
        platform::Image image;
        uint64_t serial = 0;
    };
    using Shots = std::map<std::string, std::vector<Shot>>;

    static constexpr double staleAfter = 8;
    static constexpr double nearestGlyphBound = 15;
    static constexpr double curtainSettle = 0.35;

    static GlyphStore& shared();
    GlyphStore() = default;
    GlyphStore(const GlyphStore&) = delete;
    GlyphStore& operator=(const GlyphStore&) = delete;
    // Tests: every field back to a new store's (blocks already posted keep
    // reaching it).
    void resetForTests();

    static std::string identity(const BarItem& item);
    static std::string glyphKey(const std::string& identity, double x);
    static std::string glyphKey(const BarItem& item);

    std::optional<platform::Image> glyph(const std::string& identity, std::optional<double> x = std::nullopt);
    void store(const std::string& key, const std::string& identity, double x, const platform::Image& image);
    int count() const { return int(glyphs.size()); }
    int archivedCount() const;
    int liveReadoutCount() const;
    // Reads the archive on its queue and seeds the store when it lands; a
    // lookup that comes first waits for that read instead of making its own.
    void preloadArchive();
    void loadArchiveIfNeeded();
    // Waits until every archive write asked for so far is on disk (their
    // landings on the main thread are still to run).
    static void waitForArchive();
    // Tests: runs `block` on the archive's queue, in turn with its writes.
    static void onArchiveQueueForTests(std::function<void()> block);

    static bool loneShotSpeaksFor(double shotX, double itemX, int liveSiblings);
    static std::optional<platform::Image> sameAppShot(const std::string& identity, const Shots& shots,
                                                      const std::map<std::string, int>& live);
    static bool isOwnIdentity(const std::string& identity);
    static bool isOwnControl(const std::string& identity);
    static std::optional<InkShape> inkShape(const platform::Image& image);
    static double density(const InkShape& shape);
    static bool sameShape(const InkShape& a, const InkShape& b);
    std::vector<InkShape> ownShapes(const Shots& shots);

    // The refresh. `refreshIfStale` starts one in the background unless a
    // gate stops it; `refreshAndWait` runs one and turns the main loop while
    // it waits, at most 10 s. `done` runs on the main thread at the end.
    void refreshIfStale(std::optional<std::vector<BarItem>> items, bool force, bool expandHidden);
    void refreshAndWait(bool expandHidden);
    void refresh(std::optional<std::vector<BarItem>> seed, bool expandHidden, std::function<void()> done);

    // Fields, read by views and tests.
    std::map<std::string, platform::Image> glyphs;
    double lastRefresh = -1e18; // wall seconds; the distant past
    bool refreshing = false;
    std::set<std::string> refusedIdentities;
    Shots byIdentity;
    std::map<std::string, int> liveCount;
    GlyphArchive::Index archive;
    bool archiveLoaded = false;
    int lastFromWindows = 0;
    int lastFromBand = 0;
    int lastRefused = 0;
    std::set<std::string> windowSourced;
    int refreshesRefusedByToggle = 0;
    int notificationsPosted = 0;

    // Whether a tile drag runs on a board (the curtain pass waits for it).
    static inline std::function<bool()> isDragging;
    // Photographs one status-item window (the capture, bounded by its
    // time-out); tests put a stand-in here.
    static inline std::function<std::optional<platform::Bitmap>(uint32_t)> captureWindow;
    // At termination: closes the curtain a curtain pass opened when nobody
    // set it since, so the next launch does not find it open.
    static void closeCurtainLeftOpen();

private:
    // What the posted blocks hold: they reach the store only while it lives.
    std::shared_ptr<GlyphStore*> life_ = std::make_shared<GlyphStore*>(this);
    std::weak_ptr<GlyphStore*> lifeline() const { return life_; }
    template <class F>
    auto whileAlive(F f) {
        return [life = std::weak_ptr<GlyphStore*>(life_), f = std::move(f)](auto&&... args) mutable {
            if (auto self = life.lock()) f(**self, std::forward<decltype(args)>(args)...);
        };
    }

    std::optional<std::pair<int64_t, std::vector<InkShape>>> ownShapeCache_;
    // The shape of the picture last judged for each identity: every board
    // rebuild asks for each tile's picture, and shaping one draws it again.
    struct JudgedShape {
        platform::Image image;
        std::optional<InkShape> shape;
    };
    std::map<std::string, JudgedShape> judgedShapes_;
    std::optional<InkShape> shapeOfCandidate(const std::string& identity, const platform::Image& image);
    uint64_t nextSerial_ = 1;
    int refreshDepth_ = 0;
    // The archive as the writing queue knows it; only that queue touches it.
    struct Keeper;
    std::shared_ptr<Keeper> keeper_;
    struct Loaded;
    std::shared_ptr<Loaded> preload_; // filled on the archive queue
    static Loaded readArchive();
    void adopt(Loaded loaded);
    void saveIndex();

    // The passes, each answering on the main thread with the number stored.
    void captureItemWindows(const std::vector<BarItem>& items, std::function<void(int)> then);
    void captureAndSlice(const std::vector<BarItem>& items, std::function<void(int)> then);
    void curtainPass(const std::vector<BarItem>& items, std::function<void(int)> then);
    void photograph(std::vector<BarItem> items, bool expandHidden, std::function<void()> done);
    // Drops the photographs of labels an app no longer shows while it shows
    // others (a label that carries a reading names a new identity at each
    // change), from memory and from the archive.
    void forgetStaleLabels();
    void finish(int total, int itemsVisible, const std::function<void()>& done);
};

} // namespace orv
