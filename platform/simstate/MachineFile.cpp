#include "platform/simstate/MachineFile.hpp"

#include "platform/host/Uuid.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::simstate {
namespace {

using jsonio::json;
using jsonio::JsonIn;
using jsonio::readJson;

struct Machine {
    std::optional<std::string> uuid;
    json rest = json::object(); // every other fact, kept as read
};

Parsed<Machine> parse(const std::string& text) {
    return readJson<Machine>(text, [](const json& root) {
        const JsonIn in(root, "");
        Machine m;
        m.rest = root;
        if (in.has("platformUUID")) {
            // A damaged identity is kept aside for a person to recover: the
            // ByHost preferences written under it stay named by it.
            const std::string uuid = in.str("platformUUID", "");
            if (!host::isUUID(uuid)) JsonIn::failAt("platformUUID", "not a UUID");
            m.uuid = uuid;
        }
        m.rest.erase("platformUUID");
        return m;
    });
}

// One fact per line, each written compactly: what is written back is never
// much larger than what was read.
std::string serialize(const Machine& m) {
    std::string out = "{";
    const char* sep = "\n  ";
    if (m.uuid) {
        out += sep + json("platformUUID").dump() + ": " + json(*m.uuid).dump();
        sep = ",\n  ";
    }
    for (auto& [key, value] : m.rest.items()) {
        out += sep + json(key).dump() + ": " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        sep = ",\n  ";
    }
    return out + "\n}\n";
}

StateFile<Machine>& file() {
    static auto* f = [] {
        auto* s = new StateFile<Machine>("machine.json", parse, serialize,
                                         [] { return Machine{host::newUUID(), json::object()}; });
        s->compareStampOnEveryRead();
        return s;
    }();
    return *f;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string platformUUID() {
    if (auto m = file().read(); m->uuid) return upper(*m->uuid);
    std::string made;
    (void)file().mutate([&](Machine& m) {
        if (m.uuid) {
            made = *m.uuid;
            return false;
        }
        made = host::newUUID();
        m.uuid = made;
        return true;
    });
    // Kept in memory when it cannot be stored; the file's reader says why.
    return upper(made);
}

bool setPlatformUUID(const std::string& uuid) {
    if (!host::isUUID(uuid)) return false;
    const std::string wanted = upper(uuid);
    bool same = false;
    const bool wrote = file().mutate([&](Machine& m) {
        same = m.uuid && upper(*m.uuid) == wanted;
        if (!same) m.uuid = wanted;
        return !same;
    });
    return wrote || same;
}

std::optional<std::string> modelIdentifier() {
    const auto m = file().read();
    auto it = m->rest.find("model");
    if (it == m->rest.end()) return std::string(kDefaultModelIdentifier);
    if (!it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> accountUUID() {
    std::optional<std::string> answer;
    const auto m = file().read();
    if (auto it = m->rest.find("accountUUID"); it != m->rest.end() && it->is_string()) {
        const std::string stored = it->get<std::string>();
        if (stored.empty() || !host::isUUID(stored)) return std::nullopt;
        return upper(stored);
    }
    std::string made = host::newUUID();
    (void)file().mutate([&](Machine& mm) {
        auto it = mm.rest.find("accountUUID");
        if (it != mm.rest.end() && it->is_string()) {
            made = it->get<std::string>();
            return false;
        }
        mm.rest["accountUUID"] = made;
        return true;
    });
    if (made.empty() || !host::isUUID(made)) return std::nullopt;
    return upper(made);
}

bool setAccountUUID(const std::optional<std::string>& uuid) {
    if (uuid && !host::isUUID(*uuid)) return false;
    return setMachineText("accountUUID", uuid ? upper(*uuid) : std::string());
}

std::optional<std::string> machineText(const std::string& key) {
    const auto m = file().read();
    auto it = m->rest.find(key);
    if (it == m->rest.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool setMachineText(const std::string& key, const std::string& value) {
    if (key == "platformUUID") return false;
    bool same = false;
    const bool wrote = file().mutate([&](Machine& m) {
        auto it = m.rest.find(key);
        same = it != m.rest.end() && it->is_string() && it->get<std::string>() == value;
        if (!same) m.rest[key] = value;
        return !same;
    });
    return wrote || same;
}

bool removeMachineFact(const std::string& key) {
    if (key == "platformUUID") return false;
    bool absent = false;
    const bool wrote = file().mutate([&](Machine& m) {
        absent = m.rest.erase(key) == 0;
        return !absent;
    });
    return wrote || absent;
}

bool resetMachineFacts() {
    bool empty = false;
    const bool wrote = file().mutate([&](Machine& m) {
        empty = m.rest.empty();
        m.rest = json::object();
        return !empty;
    });
    return wrote || empty;
}

std::optional<std::string> computerName() {
    const auto stored = machineText("computerName");
    if (!stored) return std::string(kDefaultComputerName);
    if (stored->empty()) return std::nullopt;
    return stored;
}

bool setComputerName(const std::optional<std::string>& name) { return setMachineText("computerName", name.value_or("")); }

std::string timeZone() { return machineText("timeZone").value_or(""); }

bool setTimeZone(const std::string& zone) {
    return file().mutate([&](Machine& m) {
        if (zone.empty()) m.rest.erase("timeZone");
        else m.rest["timeZone"] = zone;
        return true;
    });
}

std::string machineFileProblem() { return file().lastProblem(); }

} // namespace platform::simstate
