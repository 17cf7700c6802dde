#include "platform/power/PowerSources.hpp"

#include <nlohmann/json.hpp>

#include "platform/simstate/StateFile.hpp"
#include "platform/simstate/JsonReader.hpp"

namespace platform::power {
namespace {

using nlohmann::json;

struct PowerState {
    bool information = true;
    Sources sources;
};

PowerState fresh() {
    PowerState s;
    s.sources.list = {Source{}};
    s.sources.providing = kBatteryPower;
    return s;
}

bool flag(const json& o, const char* key) { return o.contains(key) && o[key].is_boolean() && o[key].get<bool>(); }

// Far above any battery's reading; beyond it a capacity is no measurement.
constexpr uint64_t kMaxCapacity = 1'000'000;

bool validState(const std::string& s) { return s == kACPower || s == kBatteryPower; }

simstate::Parsed<PowerState> parse(const std::string& text) {
    simstate::Parsed<PowerState> out;
    std::string unread;
    const json j = platform::simstate::parseBounded(text, &unread);
    if (j.is_discarded() || !j.is_object()) {
        out.error = j.is_discarded() ? unread : "not a JSON object";
        return out;
    }
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    PowerState s;
    if (j.contains("information")) {
        if (!j["information"].is_boolean()) return fail("information: expected true or false");
        s.information = j["information"].get<bool>();
    }
    if (j.contains("sources")) {
        if (!j["sources"].is_array()) return fail("sources: expected a list");
        for (size_t i = 0; i < j["sources"].size(); ++i) {
            const json& o = j["sources"][i];
            const std::string at = "sources[" + std::to_string(i) + "]";
            if (!o.is_object()) return fail(at + ": expected an object");
            Source src;
            if (o.contains("Type") && o["Type"].is_string()) src.type = o["Type"].get<std::string>();
            const json cap = o.value("Current Capacity", json(76));
            const json max = o.value("Max Capacity", json(100));
            const auto capacity = [](const json& v) {
                return v.is_number_unsigned() ? v.get<uint64_t>() <= kMaxCapacity
                                              : v.is_number_integer() && v.get<int64_t>() >= 0 &&
                                                    v.get<int64_t>() <= int64_t(kMaxCapacity);
            };
            if (!capacity(cap) || !capacity(max))
                return fail(at + ": capacities are whole numbers from 0 to " + std::to_string(kMaxCapacity));
            src.currentCapacity = cap.get<int>();
            src.maxCapacity = max.get<int>();
            if (!o.contains("Power Source State") || !o["Power Source State"].is_string() ||
                !validState(o["Power Source State"].get<std::string>()))
                return fail(at + ".Power Source State: expected \"AC Power\" or \"Battery Power\"");
            src.state = o["Power Source State"].get<std::string>();
            src.isCharging = flag(o, "Is Charging");
            src.isCharged = flag(o, "Is Charged");
            s.sources.list.push_back(src);
        }
    }
    if (j.contains("providing") && !j["providing"].is_null()) {
        if (!j["providing"].is_string() || !validState(j["providing"].get<std::string>()))
            return fail("providing: expected \"AC Power\", \"Battery Power\" or null");
        s.sources.providing = j["providing"].get<std::string>();
    }
    out.value = std::move(s);
    return out;
}

std::string serialize(const PowerState& s) {
    json list = json::array();
    for (const Source& src : s.sources.list)
        list.push_back({{"Type", src.type},
                        {"Current Capacity", src.currentCapacity},
                        {"Max Capacity", src.maxCapacity},
                        {"Power Source State", src.state},
                        {"Is Charging", src.isCharging},
                        {"Is Charged", src.isCharged}});
    json j{{"information", s.information}, {"sources", list}};
    j["providing"] = s.sources.providing ? json(*s.sources.providing) : json(nullptr);
    return j.dump(1);
}

simstate::StateFile<PowerState>& file() {
    static simstate::StateFile<PowerState> f("power.json", parse, serialize, fresh);
    return f;
}

} // namespace

std::optional<Sources> sources() {
    auto s = file().read();
    if (!s || !s->information) return std::nullopt;
    return s->sources;
}

bool setSources(const std::optional<Sources>& sources) {
    return file().mutate([&](PowerState& s) {
        s.information = sources.has_value();
        s.sources = sources.value_or(Sources{});
        return true;
    });
}

bool setPreset(const std::string& name) {
    if (name == "noinfo") return setSources(std::nullopt);
    if (name == "none") return setSources(Sources{});
    if (name != "ac" && name != "battery") return false;
    Source src;
    src.state = name == "ac" ? kACPower : kBatteryPower;
    src.isCharging = name == "ac";
    return setSources(Sources{{src}, src.state});
}

bool setProviding(const std::optional<std::string>& type) {
    if (type && !validState(*type)) return false;
    return file().mutate([&](PowerState& s) {
        s.sources.providing = type;
        return true;
    });
}

bool reset() { return file().reset(); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::power
