#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanPublishHooks.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/jsonio/JsonReader.hpp"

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
    std::string unread;
    nlohmann::json j = platform::jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return fail("it is " + unread);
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

namespace {

// The plan stored at `file`, nothing when there is none or it is damaged; a
// damaged one is set aside only when `setAside`.
std::optional<IconPlan> read(const std::string& file, bool setAside, std::string* problem) {
    IconPlan plan;
    StoredFile::Options options;
    options.damagedEventId = "plan.damaged";
    options.whatFollows = "the plan starts empty";
    options.setAsideDamaged = setAside;
    const StoredFile::Loaded loaded = StoredFile::load(
        file,
        [&](const std::string& bytes, std::string& why) {
            auto decoded = IconPlan::decode(bytes, &why);
            if (decoded) plan = *decoded;
            return decoded.has_value();
        },
        options);
    if (loaded.ok()) return plan;
    if (loaded.damaged() && problem)
        *problem = setAside ? loaded.problem : loaded.problem + ", and the app keeps it aside at its next start";
    return std::nullopt;
}

} // namespace

IconPlan IconPlan::load(std::string* problem) { return stored(problem).value_or(IconPlan{}); }

std::optional<IconPlan> IconPlan::stored(std::string* problem) { return read(path(), true, problem); }

IconPlan IconPlan::peek(std::string* problem) { return read(path(), false, problem).value_or(IconPlan{}); }

namespace {

bool writePlan(const IconPlan& plan, bool publish, const std::function<std::optional<IconPlan>()>& previousPlan) {
    auto bytes = plan.encode();
    if (!bytes) {
        EventLog::record("plan.saveFailed", "the icon plan could not be encoded; nothing published or carried");
        return false;
    }
    if (bytes->size() > StoredFile::Options{}.maxBytes) {
        EventLog::record("plan.saveFailed", "the icon plan would be " + std::to_string(bytes->size()) +
                                                " bytes, more than its reader takes; the plan keeps its last saved state");
        return false;
    }
    const std::optional<IconPlan> previous = previousPlan();
    if (!StoredFile::save(IconPlan::path(), *bytes)) {
        EventLog::record("plan.saveFailed", "the icon plan could not be written; nothing published or carried");
        return false;
    }
    // With no plan read before, every entry would look like the person's
    // move and be carried over the other setups' own plans.
    if (publish && IconPlan::onPublish && previous) IconPlan::onPublish(*previous, plan);
    // Still an edit of the person's: layout sync stamps it, with no moves.
    if (publish && PlanPublishHooks::overNothing && !previous) PlanPublishHooks::overNothing(plan);
    if (IconPlan::onWritten) IconPlan::onWritten();
    return true;
}

} // namespace

bool IconPlan::save(bool publish) const {
    // Reading first also moves a damaged file aside before it is replaced.
    return writePlan(*this, publish, [] { return stored(); });
}

bool IconPlan::save(bool publish, const std::optional<IconPlan>& previous) const {
    return writePlan(*this, publish, [&previous] { return previous; });
}

} // namespace orv
