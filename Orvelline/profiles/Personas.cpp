#include "Orvelline/profiles/Personas.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::Personas {

using nlohmann::json;

namespace {

constexpr size_t kMaxPersonaBytes = size_t(1) << 20;

std::optional<std::string> pathFor(const char* kind, const std::string& configID) {
    if (!DisplayProfiles::isConfigurationID(configID)) return std::nullopt;
    return SUPPORT_DIR + "/" + kind + configID + ".json";
}

std::optional<std::vector<std::string>> strings(const json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(j.size());
    for (const auto& s : j) {
        if (!s.is_string()) return std::nullopt;
        out.push_back(s.get<std::string>());
    }
    return out;
}

// An optional Boolean member: absent (or null) reads as none; any other type
// makes the whole record unreadable.
bool optionalBool(const json& j, const char* key, std::optional<bool>& out) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// The decoded record from a persona file, or none; a damaged file is set aside
// only by the running app, which is the only writer.
template <class Record, class Decode>
std::optional<Record> read(const std::optional<std::string>& path, Decode decode) {
    if (!path) return std::nullopt;
    std::optional<Record> out;
    StoredFile::Options o;
    o.damagedEventId = "persona.damaged";
    o.whatFollows = "the setup reads as not arranged";
    o.maxBytes = kMaxPersonaBytes;
    o.setAsideDamaged = AccountGate::isOpen;
    StoredFile::load(
        *path,
        [&](const std::string& bytes, std::string& why) {
            out = decode(bytes);
            if (!out) why = "it is not a persona record";
            return out.has_value();
        },
        o);
    return out;
}

// Writes the bytes over a persona file in the running app only; an existing
// damaged file is set aside first.
template <class Record, class Decode>
bool store(const std::optional<std::string>& path, const std::string& bytes, Decode decode) {
    if (!path || !AccountGate::isOpen) return false;
    (void)read<Record>(path, decode);
    return StoredFile::save(*path, bytes, kMaxPersonaBytes);
}

} // namespace

std::string chosenID() { return platform::Defaults::standard().getString(choiceKey).value_or(Persona::ownID); }

const Persona& chosen() {
    const Persona* p = Persona::named(chosenID());
    return p ? *p : Persona::ownOrder();
}

bool isActive() { return chosen().automatic; }

std::optional<std::string> stampPath(const std::string& configID) { return pathFor("persona-", configID); }
std::optional<std::string> backupPath(const std::string& configID) { return pathFor("persona-before-", configID); }

std::optional<std::string> encode(const Stamp& s) {
    if (!std::isfinite(s.appliedAt)) return std::nullopt; // JSON has no such number
    json j = {{"persona", s.persona}, {"personaName", s.personaName}, {"version", s.version},
              {"laptop", s.laptop},   {"mainOrder", s.mainOrder},     {"appliedAt", s.appliedAt}};
    if (s.handEdited) j["handEdited"] = *s.handEdited;
    return j.dump(); // an object's members are kept sorted
}

std::optional<Stamp> decodeStamp(const std::string& text) {
    const json j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    const auto has = [&](const char* key, bool (json::*test)() const noexcept) {
        const auto it = j.find(key);
        return it != j.end() && ((*it).*test)();
    };
    if (!has("persona", &json::is_string) || !has("personaName", &json::is_string) ||
        !has("version", &json::is_number_integer) || !has("laptop", &json::is_boolean) ||
        !has("appliedAt", &json::is_number))
        return std::nullopt;
    const auto order = strings(j.contains("mainOrder") ? j["mainOrder"] : json());
    if (!order) return std::nullopt;
    const auto version = j["version"];
    if (version.is_number_unsigned() ? version.get<uint64_t>() > uint64_t(std::numeric_limits<int>::max())
                                     : (version.get<int64_t>() < std::numeric_limits<int>::min() ||
                                        version.get<int64_t>() > std::numeric_limits<int>::max()))
        return std::nullopt;
    Stamp s{j["persona"].get<std::string>(),
            j["personaName"].get<std::string>(),
            int(version.get<int64_t>()),
            j["laptop"].get<bool>(),
            *order,
            j["appliedAt"].get<double>(),
            std::nullopt};
    if (!optionalBool(j, "handEdited", s.handEdited)) return std::nullopt;
    return s;
}

std::optional<std::string> encode(const Before& b) {
    const auto plan = b.plan.encode();
    if (!plan || !std::isfinite(b.savedAt)) return std::nullopt;
    json j = {{"plan", platform::jsonio::parseBounded(*plan)}, {"savedAt", b.savedAt}};
    if (j["plan"].is_discarded()) return std::nullopt;
    if (b.mainOrder) j["mainOrder"] = *b.mainOrder;
    if (b.orderPending) j["orderPending"] = *b.orderPending;
    return j.dump();
}

std::optional<Before> decodeBefore(const std::string& text) {
    const json j = platform::jsonio::parseBounded(text);
    if (!j.is_object() || !j.contains("plan") || !j["plan"].is_object() || !j.contains("savedAt") ||
        !j["savedAt"].is_number())
        return std::nullopt;
    const auto plan = IconPlan::decode(j["plan"].dump());
    if (!plan) return std::nullopt;
    Before b{*plan, std::nullopt, j["savedAt"].get<double>(), std::nullopt};
    if (const auto it = j.find("mainOrder"); it != j.end() && !it->is_null()) {
        b.mainOrder = strings(*it);
        if (!b.mainOrder) return std::nullopt;
    }
    if (!optionalBool(j, "orderPending", b.orderPending)) return std::nullopt;
    return b;
}

std::optional<Stamp> stamp(const std::string& configID) { return read<Stamp>(stampPath(configID), decodeStamp); }

std::optional<Before> before(const std::string& configID) { return read<Before>(backupPath(configID), decodeBefore); }

bool save(const Stamp& s, const std::string& configID) {
    const auto path = stampPath(configID);
    if (!path || !AccountGate::isOpen) return false;
    const auto bytes = encode(s);
    if (!bytes) return false;
    const bool written = store<Stamp>(path, *bytes, decodeStamp);
    if (services().scheduleSettingsBackup) services().scheduleSettingsBackup();
    return written;
}

bool write(const Before& b, const std::string& configID) {
    const auto bytes = encode(b);
    return bytes && store<Before>(backupPath(configID), *bytes, decodeBefore);
}

bool needsArranging(const std::optional<Stamp>& s, const Persona& persona, bool laptop) {
    if (!persona.automatic) return false;
    if (!s) return true;
    if (s->persona != persona.id) return true;
    if (s->laptop != laptop) return true;
    if (s->version == Persona::version) return false;
    return !s->handEdited.value_or(false);
}

bool updateWaiting(const std::optional<Stamp>& s, const Persona& persona) {
    return persona.automatic && s && s->persona == persona.id && s->handEdited.value_or(false) &&
           s->version != Persona::version;
}

bool rowOneIsTheirs(const std::optional<Stamp>& s, bool personaArranges) {
    return !s || !personaArranges || s->handEdited.value_or(false);
}

Services& services() {
    static Services s;
    return s;
}

} // namespace orv::Personas
