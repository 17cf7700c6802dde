// The vault's side of the record for one scope, the value encoding, the
// scope lookups and the readers of the service's answers.
#include "Orvelline/settingssync/SettingsSnapshot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace orv {
namespace {

using platform::Value;
using Kind = platform::Value::Kind;

std::string base64Encode(const std::string& bytes) { return platform::digest::base64(bytes); }

// Standard base64 with its padding; anything else is not base64.
std::optional<std::string> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0 || text.size() > size_t(64) << 20) return std::nullopt;
    return platform::digest::fromBase64(text);
}

std::optional<nlohmann::json> toCanonical(const Value& v, int depth) {
    if (depth > 256) return std::nullopt;
    switch (v.kind()) {
    case Kind::Bool: return nlohmann::json(*v.asBool());
    case Kind::String: return nlohmann::json(*v.asString());
    case Kind::Integer:
    case Kind::Real:
    case Kind::Number: {
        const auto& s = v.storage();
        if (const auto* i = std::get_if<int64_t>(&s)) return nlohmann::json(*i);
        if (const auto* n = std::get_if<platform::NumberObject>(&s); n && !n->isReal) return nlohmann::json(n->integer);
        const double d = *v.asDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return nlohmann::json(d);
    }
    case Kind::Array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : *v.asArray()) {
            auto j = toCanonical(e, depth + 1);
            if (!j) return std::nullopt;
            out.push_back(std::move(*j));
        }
        return out;
    }
    case Kind::Dictionary: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [k, e] : *v.asDictionary()) {
            auto j = toCanonical(e, depth + 1);
            if (!j) return std::nullopt;
            out[k] = std::move(*j);
        }
        return out;
    }
    default: return std::nullopt; // null, bytes and dates are not blob content
    }
}

bool matches(const std::string& name, const SettingsFilePattern& p) {
    return name.size() > p.prefix.size() + p.suffix.size() && name.rfind(p.prefix, 0) == 0 &&
           name.compare(name.size() - p.suffix.size(), p.suffix.size(), p.suffix) == 0;
}

bool hasControl(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

std::optional<std::string> SettingsVault::json(const Value& value) {
    auto j = toCanonical(value, 0);
    if (!j) return std::nullopt;
    try {
        return j->dump(); // std::map keeps keys sorted at every level
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

std::optional<Value> SettingsVault::encodeValue(const Value& value) {
    switch (value.kind()) {
    case Kind::Data: return Value(platform::ValueDict{{"__data", Value(base64Encode(*value.asData()))}});
    case Kind::Date: return Value(platform::ValueDict{{"__date", Value(*value.asDate())}});
    case Kind::String:
    case Kind::Bool:
    case Kind::Integer:
    case Kind::Real:
    case Kind::Number: return value;
    case Kind::Array: {
        platform::ValueArray out;
        for (const auto& e : *value.asArray())
            if (auto enc = encodeValue(e)) out.push_back(std::move(*enc));
        return Value(std::move(out));
    }
    case Kind::Dictionary: {
        platform::ValueDict out;
        for (const auto& [k, e] : *value.asDictionary())
            if (auto enc = encodeValue(e)) out.emplace(k, std::move(*enc));
        return Value(std::move(out));
    }
    default: return std::nullopt;
    }
}

std::optional<Value> SettingsVault::decodeValue(const Value& value) {
    if (const auto* dict = value.asDictionary()) {
        if (!dict->empty() && dict->count("__data")) {
            const auto text = dict->at("__data").asString();
            const auto bytes = text ? base64Decode(*text) : std::nullopt;
            return bytes ? std::optional<Value>(Value::data(*bytes)) : std::nullopt;
        }
        if (!dict->empty() && dict->count("__date")) {
            const auto seconds = dict->at("__date").asDouble();
            return seconds ? std::optional<Value>(Value::date(*seconds)) : std::nullopt;
        }
        platform::ValueDict out;
        for (const auto& [k, e] : *dict)
            if (auto dec = decodeValue(e)) out.emplace(k, std::move(*dec));
        return Value(std::move(out));
    }
    if (const auto* array = value.asArray()) {
        platform::ValueArray out;
        for (const auto& e : *array)
            if (auto dec = decodeValue(e)) out.push_back(std::move(*dec));
        return Value(std::move(out));
    }
    return value;
}

std::optional<Value> SettingsVault::readJSON(const std::string& name) const {
    // Through the stored file: a save still behind is backed up as written.
    std::optional<Value> v;
    StoredFile::Options options;
    options.maxBytes = platform::fs::kMaxStateFileBytes;
    options.setAsideDamaged = false;
    (void)StoredFile::load(
        path(name),
        [&](const std::string& bytes, std::string&) {
            v = Value::fromJsonText(bytes);
            return v.has_value();
        },
        options);
    if (!v || (v->kind() != Kind::Array && v->kind() != Kind::Dictionary)) return std::nullopt;
    return v;
}

std::optional<SettingsScope> SettingsVault::scope(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        name[0] == '.' || hasControl(name))
        return std::nullopt;
    if (const auto it = config_.declaredFiles.find(name); it != config_.declaredFiles.end()) return it->second;
    for (const auto& p : config_.declaredFilePatterns)
        if (matches(name, p)) return p.scope;
    return std::nullopt;
}

std::optional<SettingsScope> SettingsVault::scopeOfKey(const std::string& key) const {
    if (const auto it = config_.declaredDefaults.find(key); it != config_.declaredDefaults.end()) return it->second;
    for (const auto& p : config_.declaredDefaultsPatterns)
        if (key.rfind(p.prefix, 0) == 0) return p.scope;
    return std::nullopt;
}

SettingsBlob SettingsVault::snapshot(SettingsScope which) {
    const std::string domainName = store().domain();
    const platform::ValueDict domain =
        domainName.empty() ? platform::ValueDict{}
                           : store().persistentDomain(domainName).value_or(platform::ValueDict{});
    SettingsBlob out;
    for (const auto& [key, declared] : config_.declaredDefaults) {
        if (declared != which) continue;
        if (const auto it = domain.find(key); it != domain.end())
            if (auto enc = encodeValue(it->second)) out[key] = std::move(*enc);
    }
    for (const auto& p : config_.declaredDefaultsPatterns) {
        if (p.scope != which) continue;
        for (const auto& [key, value] : domain)
            if (key.rfind(p.prefix, 0) == 0)
                if (auto enc = encodeValue(value)) out[key] = std::move(*enc);
    }
    for (const auto& [name, declared] : config_.declaredFiles)
        if (declared == which)
            if (auto v = readJSON(name)) out[fileKeyPrefix + name] = std::move(*v);
    if (!config_.declaredFilePatterns.empty()) {
        struct Candidate {
            std::string name;
            Value value;
            double modified;
            size_t order;
        };
        std::vector<Candidate> candidates;
        auto names = StoredFile::namesIn(config_.supportDir); // with saves still behind
        std::sort(names.begin(), names.end()); // a listing order that does not depend on the file system
        for (const auto& name : names) {
            if (scope(name) != which || config_.declaredFiles.count(name)) continue;
            auto v = readJSON(name);
            if (!v) continue;
            // Listed but not on disk: a save still behind, the newest of all.
            candidates.push_back({name, std::move(*v),
                                  platform::fs::modificationTime(path(name)).value_or(platform::Clock::wall()),
                                  candidates.size()});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
        size_t total = 0;
        int dropped = 0;
        for (auto& c : candidates) {
            if (which == SettingsScope::account) {
                out[fileKeyPrefix + c.name] = std::move(c.value);
                continue;
            }
            const auto text = json(c.value);
            const size_t size = text ? text->size() : 0;
            if (total + size <= deviceFileBudget) {
                out[fileKeyPrefix + c.name] = std::move(c.value);
                total += size;
            } else {
                ++dropped;
            }
        }
        // A snapshot that drops nothing clears the count, so no later upload
        // reports space that has since been freed.
        if (which == SettingsScope::device) lastDeviceDrop_ = dropped;
    }
    if (which == SettingsScope::account && !out.empty()) {
        platform::ValueArray owned;
        std::set<std::string> keys;
        for (const auto& [key, value] : domain)
            if (scopeOfKey(key) == SettingsScope::account) keys.insert(key);
        for (const auto& [name, declared] : config_.declaredFiles)
            if (declared == SettingsScope::account && platform::fs::exists(path(name))) keys.insert(fileKeyPrefix + name);
        for (const auto& k : keys) owned.emplace_back(k);
        out[ownedKeysField] = Value(std::move(owned));
    }
    return out;
}

std::optional<SettingsBlob> SettingsVault::blobFromText(const std::string& text) {
    auto v = Value::fromJsonText(text);
    if (!v || !v->asDictionary()) return std::nullopt;
    return *v->asDictionary();
}

std::optional<SettingsBlob> SettingsVault::blob(const platform::ValueDict& answer, const std::string& field) {
    const auto it = answer.find(field);
    if (it == answer.end() || !it->second.asDictionary()) return std::nullopt;
    const Value* text = it->second.find("blob");
    if (!text || !text->asString()) return std::nullopt;
    return blobFromText(*text->asString());
}

std::optional<std::string> SettingsVault::blobString(const platform::ValueDict& answer) {
    const auto it = answer.find("account");
    if (it == answer.end() || !it->second.asDictionary()) return std::nullopt;
    const Value* text = it->second.find("blob");
    return text ? text->asString() : std::nullopt;
}

std::set<std::string> SettingsVault::ownedKeys(const std::optional<SettingsBlob>& blob) {
    if (!blob) return {};
    const auto it = blob->find(ownedKeysField);
    if (it == blob->end()) return {};
    const auto strings = it->second.asStringArray();
    return strings ? std::set<std::string>(strings->begin(), strings->end()) : std::set<std::string>{};
}

} // namespace orv
