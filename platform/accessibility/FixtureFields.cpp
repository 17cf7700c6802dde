#include "platform/accessibility/FixtureFields.hpp"

#include <map>

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::ax {
namespace {

using Fields = std::map<std::string, std::string>;
constexpr size_t kMaxFieldText = 4096;

simstate::Parsed<Fields> parseFields(const std::string& text) {
    simstate::Parsed<Fields> out;
    std::string unread;
    const nlohmann::json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) {
        out.error = unread;
        return out;
    }
    if (!j.is_object()) {
        out.error = "not a JSON object";
        return out;
    }
    Fields f;
    for (const auto& [bundle, value] : j.items()) {
        if (!value.is_string()) {
            out.error = bundle + ": expected the field's placeholder text";
            return out;
        }
        f[bundle] = value.get<std::string>().substr(0, kMaxFieldText);
    }
    out.value = std::move(f);
    return out;
}

std::string serializeFields(const Fields& f) { return nlohmann::json(f).dump(1); }

simstate::StateFile<Fields>& fieldsFile() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<Fields>("fields.json", parseFields, serializeFields, [] { return Fields{}; });
    return *f;
}

} // namespace

std::optional<std::string> fixturePlaceholder(const std::string& bundleId) {
    const auto f = fieldsFile().read();
    if (!f) return std::nullopt;
    const auto it = f->find(bundleId);
    if (it == f->end()) return std::nullopt;
    return it->second;
}

bool setFixturePlaceholder(const std::string& bundleId, const std::optional<std::string>& text) {
    return fieldsFile().mutate([&](Fields& f) {
        if (text) f[bundleId] = text->substr(0, kMaxFieldText);
        else f.erase(bundleId);
        return true;
    });
}

} // namespace platform::ax
