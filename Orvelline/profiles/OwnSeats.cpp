#include "Orvelline/profiles/OwnSeats.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::OwnSeats {
namespace {

std::optional<File> load(const std::string& file, bool setAside) {
    std::optional<File> out;
    StoredFile::Options o;
    o.damagedEventId = "seats.damaged";
    o.whatFollows = "that display setup's seats are saved again";
    o.maxBytes = size_t(1) << 20;
    o.setAsideDamaged = setAside;
    (void)StoredFile::load(
        file,
        [&](const std::string& bytes, std::string& why) {
            out = File::decode(bytes);
            if (!out) why = "it is not a seats record";
            return out.has_value();
        },
        o);
    return out;
}

std::string withoutPrefix(std::string name) {
    for (size_t at; (at = name.find("orvelline.")) != std::string::npos;) name.erase(at, 10);
    return name;
}

} // namespace

std::optional<std::string> File::encode() const {
    try {
        nlohmann::json j = nlohmann::json::object();
        j["savedAt"] = savedAt;
        j["seats"] = nlohmann::json::object();
        for (const auto& [name, seat] : seats) j["seats"][name] = seat;
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<File> File::decode(const std::string& text) {
    const auto j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    const auto at = j.find("savedAt");
    const auto seats = j.find("seats");
    if (at == j.end() || !at->is_number() || seats == j.end() || !seats->is_object()) return std::nullopt;
    File f;
    f.savedAt = at->get<double>();
    for (const auto& [name, v] : seats->items()) {
        // A seat is a position on a bar: one no whole number holds is damage.
        if (!v.is_number() || !wholeNumber(v.get<double>())) return std::nullopt;
        f.seats[name] = v.get<double>();
    }
    return f;
}

std::string path(const std::string& id) {
    return DisplayProfiles::isConfigurationID(id) ? DisplayProfiles::inFolder("seats-" + id + ".json") : std::string();
}

Seats capture(platform::Defaults& store) {
    Seats out;
    for (const auto& name : OwnItems::canonicalOrder)
        if (store.isNumber(SeatStore::key(name))) out[name] = store.getDouble(SeatStore::key(name));
    return out;
}

Seats capture() { return capture(SeatStore::ownDefaults()); }

void save(const Seats& seats, const std::string& id, double now) {
    const std::string file = path(id);
    if (file.empty() || seats.empty() || !AccountGate::isOpen) return;
    // A readout standing aside for the logo is kept at the person's seat:
    // back on this setup it makes room again only if it must.
    const auto bytes = File{now, SeatStore::personSeats(seats)}.encode();
    if (!bytes) return;
    (void)load(file, true); // a damaged record is kept aside, never overwritten
    const auto behind = StoredFile::WritesBehind::onMainThread();
    (void)StoredFile::save(file, *bytes);
}

std::optional<Seats> stored(const std::string& id) {
    const std::string file = path(id);
    if (file.empty()) return std::nullopt;
    auto f = load(file, false);
    if (!f || f->seats.empty()) return std::nullopt;
    return f->seats;
}

Seats changes(const Seats& live, const Seats& stored, const std::vector<std::string>& owned) {
    Seats out;
    for (const auto& name : owned) {
        const auto s = stored.find(name);
        if (s == stored.end()) continue;
        const auto l = live.find(name);
        if (l != live.end() && std::fabs(l->second - s->second) < 0.5) continue;
        out[name] = s->second;
    }
    return out;
}

int restore(const std::string& id) {
    if (!AccountGate::isOpen) return 0;
    const auto seats = stored(id);
    if (!seats) return 0;
    Seats write = changes(capture(), *seats, OwnItems::canonicalOrder);
    // What stands aside for the logo's room stays aside until it is put back.
    std::erase_if(write, [](const auto& entry) { return SeatStore::standsAside(entry.first); });
    if (write.empty()) return 0;
    auto& store = SeatStore::ownDefaults();
    // Inside a switch written behind, the seats go behind too, after its record.
    for (const auto& [name, seat] : write) {
        if (StoredFile::WritesBehind::active()) store.setSoon(SeatStore::key(name), platform::Value(seat));
        else store.set(SeatStore::key(name), platform::Value(seat));
    }
    (void)store.synchronize();
    OwnItems::snapshotSeats();
    SettingsBridge::run(SettingsBridge::rebuildOwnItems);
    std::string detail = std::to_string(write.size()) + " Orvelline seat(s) back to this display setup's own: ";
    bool first = true;
    for (const auto& [name, seat] : write) { // std::map: ascending names
        detail += (first ? "" : ", ") + withoutPrefix(name) + " " + wholeText(seat);
        first = false;
    }
    EventLog::record("seats.restored", detail);
    return int(write.size());
}

void selfTest(const Check& check, const std::string& scratch) {
    const std::vector<std::string> owned = {"orvelline.logo", "orvelline.clock", "orvelline.hide.separator"};
    const Seats desk = {{"orvelline.logo", 636}, {"orvelline.clock", 88}, {"orvelline.hide.separator", 688}};
    const Seats live = {{"orvelline.logo", 207}, {"orvelline.clock", 88}, {"orvelline.hide.separator", 467}};
    const Seats entering = changes(live, desk, owned);
    check("entering the desk restores the desk's button and divider seats",
          entering.count("orvelline.logo") && entering.at("orvelline.logo") == 636 &&
              entering.count("orvelline.hide.separator") && entering.at("orvelline.hide.separator") == 688);
    check("a seat already equal to the stored one is not rewritten (the clock at 88)",
          !entering.count("orvelline.clock"));
    check("negative control: identical seats produce no change at all", changes(desk, desk, owned).empty());
    check("negative control: a name Orvelline does not own is never written",
          changes({}, {{"com.other.app", 5}}, owned).empty());
    bool roundTrip = false;
    if (!scratch.empty()) {
        const std::string file = scratch + "/orvelline-seats-selftest-" + std::to_string(platform::host::pid()) + ".json";
        const auto bytes = File{1.0, desk}.encode();
        if (bytes && platform::fs::writeOwnFile(file, *bytes)) {
            const auto back = platform::fs::readOwnFile(file);
            const auto decoded = back.ok() ? File::decode(back.bytes) : std::nullopt;
            roundTrip = decoded && decoded->seats == desk;
        }
        (void)platform::fs::removeFile(file);
    }
    check("a seats file round-trips through disk", roundTrip);
    check("negative control: an empty setup id is never a file", !stored("").has_value());
}

} // namespace orv::OwnSeats
