#include "Orvelline/census/IconPlan.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/DamagedFile.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {

std::optional<std::string> IconPlan::pathOverride;
std::function<void(const IconPlan&, const IconPlan&)> IconPlan::onPublish;
std::function<void()> IconPlan::onWritten;

std::string IconPlan::path() { return pathOverride ? *pathOverride : SUPPORT_DIR + "/icon-plan.json"; }

std::optional<std::string> IconPlan::encode() const {
    try {
        nlohmann::ordered_json j;
        j["show"] = show;
        j["hide"] = hide;
        j["alwaysHide"] = alwaysHide;
        j["source"] = source;
        j["importedAt"] = importedAt;
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

std::optional<IconPlan> IconPlan::decode(const std::string& text, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<IconPlan> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("it is not JSON");
    if (!j.is_object()) return fail("it is not a JSON object");
    IconPlan plan;
    for (auto [key, list] : {std::pair{"show", &plan.show}, std::pair{"hide", &plan.hide},
                             std::pair{"alwaysHide", &plan.alwaysHide}}) {
        auto it = j.find(key);
        if (it == j.end()) return fail(std::string("\"") + key + "\" is missing");
        if (!it->is_array()) return fail(std::string("\"") + key + "\" is not a list");
        for (auto& id : *it) {
            if (!id.is_string()) return fail(std::string("\"") + key + "\" holds something that is not text");
            list->push_back(id.get<std::string>());
        }
    }
    for (auto [key, field] : {std::pair{"source", &plan.source}, std::pair{"importedAt", &plan.importedAt}}) {
        auto it = j.find(key);
        if (it == j.end()) return fail(std::string("\"") + key + "\" is missing");
        if (!it->is_string()) return fail(std::string("\"") + key + "\" is not text");
        *field = it->get<std::string>();
    }
    return plan;
}

IconPlan IconPlan::load(std::string* problem) {
    const std::string file = path();
    const auto read = platform::fs::readOwnFile(file);
    if (read.status == platform::fs::OwnRead::Status::Missing) return {};
    std::string why = read.error;
    if (read.ok())
        if (auto plan = decode(read.bytes, &why)) return *plan;
    std::string sentence = DamagedFile::setAside(file, "plan.damaged", why, "the plan starts empty");
    if (problem) *problem = sentence;
    return {};
}

IconPlan IconPlan::peek(std::string* problem) {
    const std::string file = path();
    const auto read = platform::fs::readOwnFile(file);
    if (read.status == platform::fs::OwnRead::Status::Missing) return {};
    std::string why = read.error;
    if (read.ok())
        if (auto plan = decode(read.bytes, &why)) return *plan;
    if (problem)
        *problem = platform::fs::baseName(file) + " could not be read (" + why +
                   "); it is left as it is, and the app keeps it aside at its next start";
    return {};
}

bool IconPlan::save(bool publish) const {
    auto bytes = encode();
    if (!bytes) {
        EventLog::record("plan.saveFailed", "the icon plan could not be encoded; nothing published or carried");
        return false;
    }
    // Reading first also moves a damaged file aside before it is replaced.
    const IconPlan previous = load();
    if (!platform::fs::writeOwnFile(path(), *bytes)) {
        EventLog::record("plan.saveFailed", "the icon plan could not be written; nothing published or carried");
        return false;
    }
    if (publish && onPublish) onPublish(previous, *this);
    if (onWritten) onWritten();
    return true;
}

} // namespace orv
