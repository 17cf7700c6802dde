#include "Orvelline/weather/WeatherLocations.hpp"

#include <cmath>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "Orvelline/weather/WeatherPlaceJson.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::WeatherLocations {
namespace {

constexpr size_t kMaxPlacesFileBytes = size_t(1) << 20;

// The store as last read or written, and the stamp of the file it came
// from; `unsaved` when the file could not be written and the store lives in
// memory until a later change is written.
struct PlacesCache {
    std::string path;
    Store store;
    platform::fs::FileStamp stamp;
    bool unsaved = false;
};

std::optional<PlacesCache> gCache;         // main thread only
std::optional<std::string> gFolder;        // the self test's scratch folder

WeatherPlace defaultPlace() {
    const auto& home = WeatherLocation::homeDefault;
    return {"home", home.label, "", home.lat, home.lon, std::string(WeatherLocation::homeDefaultZone)};
}

Store seeded() {
    const WeatherLocation legacy = WeatherLocation::loadLegacy();
    Store s;
    // The built-in place is known to be on Eastern time; a place older versions kept has no zone.
    std::optional<std::string> zone;
    if (legacy == WeatherLocation::homeDefault) zone = WeatherLocation::homeDefaultZone;
    s.places.push_back({platform::host::newUUID(), legacy.label, "", legacy.lat, legacy.lon, zone});
    s.currentEnabled = true;
    return s;
}

// Only the running application moves a damaged file aside and replaces it;
// other runs read it as missing and leave it where it is.
bool ownsTheFile() {
    if (gFolder) return true;
    return platform::DistributedNotificationCenter::defaultCenter().holdsAppSocket();
}

const WeatherPlace* placeWithID(const Store& s, const std::string& id) {
    for (const auto& p : s.places)
        if (p.id == id) return &p;
    return nullptr;
}

Selection selectionOf(const Store& s) {
    if (s.selectedPlaceID && placeWithID(s, *s.selectedPlaceID)) return Selection::place(*s.selectedPlaceID);
    if (s.currentEnabled) return Selection::current();
    if (!s.places.empty()) return Selection::place(s.places.front().id);
    return Selection::current();
}

} // namespace

std::string path() { return (gFolder ? *gFolder : SUPPORT_DIR) + "/" + fileName; }

std::optional<std::string> encode(const Store& store) {
    nlohmann::json places = nlohmann::json::array();
    for (const auto& p : store.places) {
        if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return std::nullopt;
        places.push_back(weatherPlaceJson(p));
    }
    nlohmann::json j = {{"places", places}, {"currentEnabled", store.currentEnabled}};
    if (store.selectedPlaceID) j["selectedPlaceID"] = *store.selectedPlaceID;
    return j.dump(2);
}

std::optional<Store> decode(const std::string& text) {
    const nlohmann::json j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    const auto places = j.find("places"), current = j.find("currentEnabled"), selected = j.find("selectedPlaceID");
    if (places == j.end() || !places->is_array() || current == j.end() || !current->is_boolean()) return std::nullopt;
    Store s;
    s.currentEnabled = current->get<bool>();
    for (const auto& p : *places) {
        auto place = weatherPlaceFromJson(p);
        if (!place) return std::nullopt;
        s.places.push_back(std::move(*place));
    }
    if (selected != j.end() && !selected->is_null()) {
        if (!selected->is_string()) return std::nullopt;
        s.selectedPlaceID = selected->get<std::string>();
    }
    return s;
}

Store read() {
    platform::assertMain("WeatherLocations::read");
    const std::string file = path();
    const auto stamp = platform::fs::stampOf(file);
    if (gCache && gCache->path == file && gCache->stamp == stamp) return gCache->store;

    std::optional<Store> decoded;
    StoredFile::Options options;
    options.damagedEventId = "weather.locations.damaged";
    options.whatFollows = "the weather places start again from the single saved place";
    options.maxBytes = kMaxPlacesFileBytes;
    options.setAsideDamaged = false;
    auto accept = [&](const std::string& bytes, std::string& why) {
        decoded = decode(bytes);
        if (!decoded) why = "it is not a list of weather places";
        return decoded.has_value();
    };
    auto loaded = StoredFile::load(file, accept, options);
    if (loaded.ok()) {
        gCache = PlacesCache{file, *decoded, stamp, false};
        return *decoded;
    }
    if (loaded.damaged()) {
        if (!ownsTheFile()) { // the application keeps it aside; this run holds a store in memory
            gCache = PlacesCache{file, seeded(), stamp, true};
            return gCache->store;
        }
        options.setAsideDamaged = true;
        loaded = StoredFile::load(file, accept, options);
        if (loaded.ok()) { // it was replaced meanwhile
            gCache = PlacesCache{file, *decoded, platform::fs::stampOf(file), false};
            return *decoded;
        }
    }
    Store fresh = seeded();
    (void)write(fresh);
    return fresh;
}

namespace {
bool writeStore(const Store& store, bool behind) {
    const auto text = encode(store);
    if (!text) return false;
    const std::string file = path();
    // A click in the list, or the app's change of it: written behind, read
    // back from the cache at once. A store already living in memory writes at
    // once, failing as before.
    if (behind && !(gCache && gCache->unsaved) && StoredFile::saveSoon(file, *text, kMaxPlacesFileBytes)) {
        gCache = PlacesCache{file, store, platform::fs::stampOf(file), false};
        // Right behind the write in the queue: says so when it did not land.
        platform::fs::WriteBehind::post([file, bytes = *text] {
            if (platform::fs::readFile(file) != bytes)
                EventLog::record("weather.locations.unsaved",
                                 "the weather places could not be written to " + file + "; they are kept for this run");
        });
        return true;
    }
    if (!StoredFile::save(file, *text, kMaxPlacesFileBytes)) {
        EventLog::record("weather.locations.unsaved",
                         "the weather places could not be written to " + file + "; they are kept for this run");
        gCache = PlacesCache{file, store, platform::fs::stampOf(file), true};
        return false;
    }
    gCache = PlacesCache{file, store, platform::fs::stampOf(file), false};
    return true;
}
} // namespace

bool write(const Store& store) {
    platform::assertMain("WeatherLocations::write");
    return writeStore(store, StoredFile::onAppMainThread());
}

std::vector<WeatherPlace> places() { return read().places; }
bool currentEnabled() { return read().currentEnabled; }
Selection selection() { return selectionOf(read()); }

WeatherPlace activePlace(const std::string& zone, double at) {
    const Store s = read();
    const Selection sel = selectionOf(s);
    if (sel.kind == Selection::Kind::place) {
        if (const WeatherPlace* p = placeWithID(s, sel.id)) return *p;
        return s.places.empty() ? defaultPlace() : s.places.front();
    }
    const auto fix = CurrentLocation::lastKnown();
    if (fix && TimeZoneFit::matches(*fix, zone, at)) return *fix;
    for (const auto& p : s.places)
        if (TimeZoneFit::matches(p, zone, at)) return p;
    if (auto kept = TimeZonePlace::cached(zone)) return *kept;
    if (!s.places.empty()) return s.places.front();
    if (fix) return *fix;
    return defaultPlace();
}

WeatherPlace activePlace() { return activePlace(platform::intl::defaultTimeZone(), platform::Clock::wall()); }
WeatherLocation active() { return activePlace().asLocation(); }

bool currentFixIsStale(const std::string& zone, double at) {
    if (selection().kind != Selection::Kind::current) return false;
    const auto fix = CurrentLocation::lastKnown();
    return fix && !TimeZoneFit::matches(*fix, zone, at);
}

void select(const Selection& selection) {
    Store s = read();
    if (selection.kind == Selection::Kind::place) s.selectedPlaceID = selection.id;
    else s.selectedPlaceID.reset();
    (void)writeStore(s, true);
}

std::string add(const WeatherPlace& place) {
    Store s = read();
    for (const auto& p : s.places)
        if (p.isSamePlace(place)) return p.id;
    s.places.push_back(place);
    (void)write(s);
    return place.id;
}

void remove(const std::string& id) {
    Store s = read();
    std::erase_if(s.places, [&](const WeatherPlace& p) { return p.id == id; });
    if (s.selectedPlaceID == id) s.selectedPlaceID.reset();
    (void)write(s);
}

bool setCurrentEnabled(bool on) {
    Store s = read();
    if (!on && s.places.empty()) return false;
    s.currentEnabled = on;
    (void)write(s);
    return true;
}

bool canRemove(const std::string&) {
    const Store s = read();
    return s.places.size() > 1 || s.currentEnabled;
}

void move(long from, long to) {
    Store s = read();
    const long n = long(s.places.size());
    if (from < 0 || from >= n || to < 0 || to > n || from == to) return;
    WeatherPlace p = std::move(s.places[size_t(from)]);
    s.places.erase(s.places.begin() + from);
    if (from < to) --to;
    s.places.insert(s.places.begin() + to, std::move(p));
    (void)write(s);
}

void rename(const std::string& id, const std::string& label) {
    if (label.empty()) return;
    Store s = read();
    for (auto& p : s.places)
        if (p.id == id) {
            p.label = label;
            (void)write(s);
            return;
        }
}

bool adoptZone(const WeatherLocation& spot, const std::string& zone) {
    Store s = read();
    const WeatherPlace at{"", spot.label, "", spot.lat, spot.lon, std::nullopt};
    bool changed = false;
    for (auto& p : s.places) {
        if (p.tz || !p.isSamePlace(at)) continue;
        p.tz = zone;
        changed = true;
    }
    return changed && write(s);
}

void resetCacheForSelfTest() { gCache.reset(); }

std::vector<Row> rows() {
    const Store s = read();
    std::vector<Row> out;
    if (s.currentEnabled) out.push_back({Row::Kind::current, CurrentLocation::shared().place()});
    for (const auto& p : s.places) out.push_back({Row::Kind::saved, p});
    return out;
}

struct FolderOverride::Saved {
    std::optional<PlacesCache> cache;
};

FolderOverride::FolderOverride(const std::string& folder) : previousFolder_(gFolder), saved_(new Saved{gCache}) {
    platform::assertMain("WeatherLocations::FolderOverride");
    gFolder = folder;
    gCache.reset();
}

FolderOverride::~FolderOverride() {
    gFolder = previousFolder_;
    gCache = std::move(saved_->cache);
    delete saved_;
}

} // namespace orv::WeatherLocations

namespace orv {
WeatherLocation WeatherLocation::load() { return WeatherLocations::active(); }
} // namespace orv
