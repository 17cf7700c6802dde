// The three-way merge of the account copy against the stored base, and the
// writer that applies a blob on this Mac.
#include "Orvelline/settingssync/SettingsMerge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {

using platform::Value;

bool isFileKey(const std::string& key) { return key.rfind(SettingsVault::fileKeyPrefix, 0) == 0; }
bool isSettingKey(const std::string& key) { return !isFileKey(key) && key != SettingsVault::ownedKeysField; }

std::optional<Value> entry(const std::optional<SettingsBlob>& blob, const std::string& key) {
    if (!blob) return std::nullopt;
    const auto it = blob->find(key);
    return it == blob->end() ? std::nullopt : std::optional<Value>(it->second);
}
std::optional<Value> entry(const SettingsBlob& blob, const std::string& key) {
    const auto it = blob.find(key);
    return it == blob.end() ? std::nullopt : std::optional<Value>(it->second);
}

// User defaults cannot hold a null, nor a container holding one.
bool holdsNull(const Value& v) {
    if (v.isNull()) return true;
    if (const auto* a = v.asArray()) return std::any_of(a->begin(), a->end(), holdsNull);
    if (const auto* d = v.asDictionary())
        return std::any_of(d->begin(), d->end(), [](const auto& kv) { return holdsNull(kv.second); });
    return false;
}

// The kind of value a setting keeps, as the merge tells them apart:
// Booleans never numbers.
const char* kindName(const Value& v) {
    if (v.isBool()) return "a Boolean";
    if (v.isNumber()) return "a number";
    if (v.asString()) return "text";
    if (v.asArray()) return "a list";
    if (v.asDictionary()) return "a dictionary";
    if (v.asData()) return "data";
    if (v.asDate()) return "a date";
    return "a value";
}

// The kind the key's registered default has, when `value` is of another:
// such a value would read as that default here and travel back unchanged.
const Value* otherKind(const platform::ValueDict& registered, const std::string& key, const Value& value) {
    const auto r = registered.find(key);
    return r != registered.end() && std::string_view(kindName(r->second)) != kindName(value) ? &r->second : nullptr;
}

// The range a number of the key keeps, when `value` is a number outside it
// (or not finite): stored, it would be taken at its word on every Mac.
std::optional<std::pair<double, double>> outOfRange(const SettingsVaultConfig& config, const std::string& key,
                                                    const Value& value) {
    const auto r = config.numberRanges.find(key);
    const auto n = value.isNumber() ? value.asDouble() : std::nullopt;
    if (r == config.numberRanges.end() || !n) return std::nullopt;
    if (std::isfinite(*n) && *n >= r->second.first && *n <= r->second.second) return std::nullopt;
    return r->second;
}

std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The values the key may take, when it holds one of a fixed set and `value`
// is none of them.
const std::vector<Value>* notAChoice(const SettingsVaultConfig& config, const std::string& key, const Value& value) {
    const auto c = config.valueChoices.find(key);
    if (c == config.valueChoices.end()) return nullptr;
    for (const auto& allowed : c->second)
        if (platform::same(allowed, value)) return nullptr;
    return &c->second;
}

// A pulled value as a trace line names it: a number or a short text as it is.
std::string shown(const Value& v) {
    if (v.isNumber() && v.asDouble()) return shortNumber(*v.asDouble());
    if (const auto s = v.asString()) {
        if (s->size() <= 40) return "\"" + *s + "\"";
        size_t n = 40;
        while (n > 0 && (static_cast<unsigned char>((*s)[n]) & 0xC0) == 0x80) --n; // whole characters only
        return "\"" + s->substr(0, n) + "\u2026\"";
    }
    return kindName(v);
}

std::string joined(const std::set<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

} // namespace

// Value equality of the merge. The value model and JSON keep Booleans and
// numbers apart, so true never equals 1; 1 equals 1.0; a NaN equals nothing.
bool SettingsVault::same(const std::optional<Value>& a, const std::optional<Value>& b) { return platform::same(a, b); }

SettingsBlob SettingsVault::adoptions(const SettingsBlob& remote, const std::optional<SettingsBlob>& base,
                                      const SettingsBlob& local) {
    SettingsBlob out;
    if (!base) return out;
    for (const auto& [key, value] : remote) {
        if (!isSettingKey(key)) continue;
        if (!same(value, entry(base, key)) && same(entry(local, key), entry(base, key))) out[key] = value;
    }
    return out;
}

SettingsVault::PullPlan SettingsVault::pullPlan(const SettingsBlob& remote, const std::optional<SettingsBlob>& base,
                                                const SettingsBlob& local) {
    PullPlan plan;
    if (!base) {
        plan.apply = remote;
        return plan;
    }
    for (const auto& [key, value] : local)
        if (isSettingKey(key) && !same(value, entry(base, key))) plan.keep.insert(key);
    for (const auto& [key, value] : remote)
        if (!plan.keep.count(key)) plan.apply[key] = value;
    return plan;
}

bool SettingsVault::settingsAgree(const SettingsBlob& a, const SettingsBlob& b,
                                  const std::function<bool(const std::string&)>& declared) {
    std::set<std::string> keys;
    for (const auto& [k, v] : a) keys.insert(k);
    for (const auto& [k, v] : b) keys.insert(k);
    for (const auto& key : keys) {
        if (key == ownedKeysField || !declared(key)) continue;
        const auto x = entry(a, key), y = entry(b, key);
        if (!x || !y || !same(x, y)) return false;
    }
    return true;
}

bool SettingsVault::agreementDeclared(const std::string& key) const {
    if (key == ownedKeysField) return false;
    if (isFileKey(key)) {
        const std::string name = key.substr(std::string(fileKeyPrefix).size());
        return scope(name) == SettingsScope::account && !config_.fileResolvers.count(name);
    }
    return scopeOfKey(key) == SettingsScope::account;
}

const std::optional<SettingsBlob>& SettingsVault::accountBase() {
    if (!baseLoaded_) {
        baseLoaded_ = true;
        const auto read = platform::fs::readOwnFile(path(baseFile));
        accountBase_ = read.ok() ? blobFromText(read.bytes) : std::nullopt;
    }
    return accountBase_;
}

void SettingsVault::recordBase(const SettingsBlob& blob) {
    SettingsBlob base;
    for (const auto& [key, value] : blob) {
        if (key == ownedKeysField) continue;
        // Account files merged by no resolver keep their content in the base,
        // so a pull can tell this Mac's unsent edit of one from the account's.
        if (isFileKey(key) && !agreementDeclared(key)) continue;
        base[key] = value;
    }
    baseLoaded_ = true;
    accountBase_ = base;
    if (const auto text = json(Value(base))) (void)StoredFile::save(path(baseFile), *text);
}

bool SettingsVault::readFreeClean(const AccountCopy& copy) {
    if (!copy.blob) return true;
    const auto& base = accountBase();
    if (!base) return false;
    if (!adoptions(*copy.blob, base, snapshot(SettingsScope::account)).empty()) return false;
    for (const auto& [key, value] : *copy.blob) {
        if (!isFileKey(key)) continue;
        const std::string name = key.substr(std::string(fileKeyPrefix).size());
        const auto resolver = config_.fileResolvers.find(name);
        if (resolver == config_.fileResolvers.end() || scope(name) != SettingsScope::account) continue;
        if (!value.asDictionary()) return false;
        const auto incoming = json(value);
        if (!incoming) return false;
        if (same(readJSON(name), value)) continue;
        const auto local = platform::fs::readOwnFile(path(name));
        if (!resolver->second) continue;
        if (resolver->second(local.ok() ? std::optional<std::string>(local.bytes) : std::nullopt, *incoming)) return false;
    }
    return true;
}

SettingsVault::PullPlan SettingsVault::accountPlan(const SettingsBlob& remote) {
    const SettingsBlob local = snapshot(SettingsScope::account);
    const std::optional<SettingsBlob> oldBase = accountBase();
    PullPlan plan = pullPlan(remote, oldBase, local);
    // An account file merged by no resolver follows the settings' rule: this
    // Mac's copy that differs from the base is an edit not yet uploaded.
    if (oldBase) {
        for (const auto& [key, value] : remote) {
            if (!isFileKey(key) || !agreementDeclared(key)) continue;
            const std::string name = key.substr(std::string(fileKeyPrefix).size());
            if (!same(readJSON(name), entry(oldBase, key))) plan.keep.insert(key);
        }
        for (const auto& key : plan.keep) plan.apply.erase(key);
    }
    return plan;
}

int SettingsVault::applyAccount(const SettingsBlob& remote) {
    const std::optional<SettingsBlob> oldBase = accountBase();
    PullPlan plan = accountPlan(remote);
    const int count = apply(plan.apply, SettingsScope::account);
    SettingsBlob newBase = remote;
    for (const auto& key : plan.keep) {
        if (const auto old = entry(oldBase, key)) newBase[key] = *old;
        else newBase.erase(key);
    }
    recordBase(newBase);
    if (!plan.keep.empty()) {
        const std::string list = joined(plan.keep);
        platform::host::systemLog("[SettingsVault] kept local changes not yet uploaded: " + list);
        trace("merge: kept local, not yet uploaded: " + list);
        hooksDue_ = true;
        lastSettled_.reset();
        backupNow();
    }
    return count;
}

std::string SettingsVault::asidePath(const std::string& path, double now) {
    const std::string first = path + ".unreadable";
    if (!platform::fs::exists(first) && !platform::fs::linkOnPath(first)) return first;
    const std::string stamped =
        first + "-" + platform::intl::formatDate(now, "yyyyMMdd-HHmmss", {"en_US_POSIX", ""});
    const auto free = [](const std::string& p) { return !platform::fs::exists(p) && !platform::fs::linkOnPath(p); };
    if (free(stamped)) return stamped;
    for (int n = 1; n <= 99; ++n)
        if (free(stamped + "-" + std::to_string(n))) return stamped + "-" + std::to_string(n);
    return stamped + "-" + platform::host::newUUID().substr(0, 8);
}

bool SettingsVault::writeSupportFile(const std::string& name, const std::string& bytes) {
    return StoredFile::save(path(name), bytes);
}

// Moves this Mac's unreadable copy of `name` aside; false (counted kept)
// when it could not be moved.
bool SettingsVault::moveAside(const std::string& name, const std::string&, int& kept) {
    const std::string aside = asidePath(path(name), platform::Clock::wall());
    if (platform::fs::rename(path(name), aside)) {
        trace("restore: " + name + " was unreadable here; set aside as " + platform::fs::baseName(aside) +
              ", restored from the account copy");
        return true;
    }
    trace("restore: " + name + " was unreadable here and could not be set aside; left as it is");
    ++kept;
    return false;
}

int SettingsVault::apply(const SettingsBlob& blob, SettingsScope which) {
    auto& defaults = store();
    const std::string domainName = defaults.domain();
    const platform::ValueDict domain =
        domainName.empty() ? platform::ValueDict{} : defaults.persistentDomain(domainName).value_or(platform::ValueDict{});
    const platform::ValueDict registered = defaults.registeredDefaults();
    int settled = 0, kept = 0;
    for (const auto& [rawKey, rawValue] : blob) {
        auto decoded = decodeValue(rawValue);
        if (!decoded) continue;
        std::string key = rawKey;
        Value value = std::move(*decoded);
        if (config_.incomingRewrite) std::tie(key, value) = config_.incomingRewrite(key, value);

        if (isFileKey(key)) {
            const std::string name = key.substr(std::string(fileKeyPrefix).size());
            if (scope(name) != which || (!value.asDictionary() && !value.asArray())) continue;
            const auto incoming = json(value);
            if (!incoming) continue;
            if (const auto limit = config_.incomingFileLimits.find(name);
                limit != config_.incomingFileLimits.end() && incoming->size() > limit->second) {
                trace("restore: " + name + " from the account holds " + std::to_string(incoming->size()) +
                      " bytes, over " + std::to_string(limit->second) + "; this Mac's copy stays");
                continue;
            }
            if (config_.fileCheck && !config_.fileCheck(name, *incoming)) {
                trace("restore: " + name + " from the account is not a readable " + name + "; this Mac's copy stays");
                continue;
            }
            const auto localRead = platform::fs::readOwnFile(path(name));
            const bool present = localRead.status != platform::fs::OwnRead::Status::Missing;
            auto localValue = readJSON(name);
            const bool readable =
                localValue && localRead.ok() && (!config_.fileCheck || config_.fileCheck(name, localRead.bytes));
            if (present && readable && which == SettingsScope::device) {
                ++(same(localValue, value) ? settled : kept);
                continue;
            }
            std::optional<std::string> localBytes = localRead.ok() ? std::optional<std::string>(localRead.bytes) : std::nullopt;
            if (present && !readable) {
                // Never lost: this Mac's unreadable copy goes aside before anything is written.
                if (!moveAside(name, "", kept)) continue;
                localValue.reset();
                localBytes.reset();
            }
            if (localValue && same(localValue, value)) {
                ++settled;
                continue;
            }
            std::string toWrite = *incoming;
            if (const auto r = config_.fileResolvers.find(name); r != config_.fileResolvers.end()) {
                const auto merged = r->second ? r->second(localBytes, *incoming) : std::nullopt;
                if (!merged) continue;
                toWrite = *merged;
            }
            (void)writeSupportFile(name, toWrite);
            ++settled;
            continue;
        }

        const auto keyScope = scopeOfKey(key);
        if (!keyScope || *keyScope != which) continue;
        if (holdsNull(value)) {
            trace("restore: " + key + " from the account holds a value this Mac cannot store; passed over");
            continue;
        }
        if (const Value* here = otherKind(registered, key, value)) {
            trace("restore: " + key + " from the account is " + kindName(value) + " where this Mac keeps " +
                  kindName(*here) + "; passed over");
            continue;
        }
        if (const auto range = outOfRange(config_, key, value)) {
            trace("restore: " + key + " from the account is " + shortNumber(*value.asDouble()) + ", outside " +
                  shortNumber(range->first) + " to " + shortNumber(range->second) + "; passed over");
            continue;
        }
        if (const auto* choices = notAChoice(config_, key, value)) {
            trace("restore: " + key + " from the account is " + shown(value) + ", none of the " +
                  std::to_string(choices->size()) + " values this Mac knows; passed over");
            continue;
        }
        const auto saved = domain.find(key);
        if (which == SettingsScope::device && saved != domain.end()) {
            ++(same(saved->second, value) ? settled : kept);
            continue;
        }
        // Already stored as it is: no read through the store (each stats the file).
        if (saved != domain.end() && same(saved->second, value)) {
            ++settled;
            continue;
        }
        // A key this Mac never saved is stored even when it equals the
        // registered default: the base now holds it, and this Mac's next
        // upload must carry it too.
        const bool changes = !same(defaults.get(key), value);
        if (saved == domain.end() || changes) (void)defaults.set(key, value);
        if (changes) hooksDue_ = true;
        ++settled;
    }
    if (kept > 0)
        trace("restore: kept " + std::to_string(kept) + " device value(s) this Mac already has, where the account copy differs");
    return settled + kept;
}

std::string OrgOutcome::description() const {
    switch (kind) {
    case Kind::none: return "none(reason: \"" + reason + "\")";
    case Kind::applied: return "applied(keys: " + std::to_string(keys) + ", revision: " + std::to_string(revision) + ")";
    case Kind::needsNewerApp: return "needsNewerApp(profileSchema: " + std::to_string(profileSchema) + ")";
    }
    return "";
}

OrgOutcome SettingsVault::applyOrgLayer(const platform::ValueDict& answer, const std::set<std::string>& owned) {
    OrgOutcome out;
    const auto reasonIt = answer.find("org_reason");
    out.reason = reasonIt != answer.end() && reasonIt->second.asString() ? *reasonIt->second.asString() : "none";
    const auto orgIt = answer.find("org");
    if (orgIt == answer.end() || !orgIt->second.asDictionary()) return out;
    const auto layer = blob(answer, "org");
    if (!layer) return out;
    const Value* schema = orgIt->second.find("schema_version");
    const Value* revision = orgIt->second.find("revision");
    const long long profileSchema = schema && schema->kind() != Value::Kind::Bool && schema->asInteger() ? *schema->asInteger() : 1;
    if (config_.schemaVersion < profileSchema) {
        out = {};
        out.kind = OrgOutcome::Kind::needsNewerApp;
        out.profileSchema = profileSchema;
        return out;
    }
    SettingsBlob toApply;
    for (const auto& [key, value] : *layer)
        if (!owned.count(key)) toApply[key] = value;
    OrgOutcome applied;
    applied.kind = OrgOutcome::Kind::applied;
    applied.keys = apply(toApply, SettingsScope::account);
    applied.revision = revision && revision->kind() != Value::Kind::Bool && revision->asInteger() ? *revision->asInteger() : 0;
    return applied;
}

// Once per pull, restore or adoption that changed a value here, however
// many it changed: the items follow what the account brought.
void SettingsVault::runSettingsHooksIfDue() {
    if (!hooksDue_) return;
    hooksDue_ = false;
    platform::MainLoop::post([] { SettingsBridge::syncAll(); });
}

void SettingsVault::announceResolvedFromAccount() {
    platform::NotificationCenter::defaultCenter().postAsync(platform::Notification{resolvedFromAccount, {}, {}, {}, 0});
}

} // namespace orv

namespace orv {

// Before an apply that takes the account's copy whole (a restore, or a first
// contact with no base), this Mac's values and files it would replace go
// into one dated folder, so nothing of this Mac's is lost unseen.
std::optional<std::string> SettingsVault::keepReplaced(const SettingsBlob& remote, const std::string& kind) {
    const std::string domainName = store().domain();
    const platform::ValueDict domain = domainName.empty()
                                           ? platform::ValueDict{}
                                           : store().persistentDomain(domainName).value_or(
                                                 platform::ValueDict{});
    const platform::ValueDict registered = store().registeredDefaults();
    SettingsBlob settings;
    std::map<std::string, std::string> files;
    // Only what the apply will really write: this Mac's unsent changes stay,
    // and so does a value the apply passes over for its kind.
    const std::set<std::string> heldBack = accountPlan(remote).keep;
    for (const auto& [rawKey, rawValue] : remote) {
        auto decoded = decodeValue(rawValue);
        if (!decoded || rawKey == ownedKeysField || heldBack.count(rawKey)) continue;
        std::string key = rawKey;
        Value value = std::move(*decoded);
        if (config_.incomingRewrite) std::tie(key, value) = config_.incomingRewrite(key, value);
        if (isFileKey(key)) {
            const std::string name = key.substr(std::string(fileKeyPrefix).size());
            // Resolvers merge rather than replace; unreadable copies are set aside by `apply`.
            if (scope(name) != SettingsScope::account || config_.fileResolvers.count(name)) continue;
            const auto local = platform::fs::readOwnFile(path(name));
            const auto parsed = readJSON(name);
            if (local.ok() && parsed && !same(parsed, value)) files[name] = local.bytes;
            continue;
        }
        if (scopeOfKey(key) != SettingsScope::account || holdsNull(value)) continue;
        if (otherKind(registered, key, value) || outOfRange(config_, key, value) || notAChoice(config_, key, value))
            continue;
        const auto saved = domain.find(key);
        if (saved == domain.end() || same(saved->second, value)) continue;
        if (const auto encoded = encodeValue(saved->second)) settings[key] = *encoded;
    }
    if (settings.empty() && files.empty()) return std::nullopt;

    const std::string stamp = platform::intl::formatDate(platform::Clock::wall(), "yyyyMMdd-HHmmss", {"en_US_POSIX", ""});
    std::string folder = path("before-account-" + stamp);
    for (int n = 1; (platform::fs::exists(folder) || platform::fs::linkOnPath(folder)) && n <= 99; ++n)
        folder = path("before-account-" + stamp + "-" + std::to_string(n));
    std::string why;
    if (platform::fs::exists(folder) || !platform::fs::makePrivateDir(folder, &why)) {
        trace(kind + ": this Mac's replaced values could not be kept (" + (why.empty() ? "no free folder name" : why) + ")");
        return std::nullopt;
    }
    std::vector<std::string> names;
    if (!settings.empty()) {
        if (const auto text = json(Value(settings))) (void)platform::fs::writeAtomic(folder + "/settings.json", *text, 0600);
        for (const auto& [key, value] : settings) names.push_back(key);
    }
    for (const auto& [name, bytes] : files) {
        (void)platform::fs::writeAtomic(folder + "/" + name, bytes, 0600);
        names.push_back(std::string(fileKeyPrefix) + name);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    trace(kind + ": this Mac's replaced values are kept in " + platform::fs::baseName(folder) + ": " + list);
    pruneReplacedFolders();
    return folder;
}

} // namespace orv

namespace orv {

// The newest folders of replaced values stay; older ones go, oldest first.
void SettingsVault::pruneReplacedFolders() {
    const std::string prefix = "before-account-";
    // Named "yyyyMMdd-HHmmss", then "-n" for another in the same second.
    std::vector<std::tuple<std::string, int, std::string>> folders;
    for (const auto& name : platform::fs::listNames(config_.supportDir)) {
        if (name.rfind(prefix, 0) != 0 || platform::fs::linkOnPath(path(name)) || !platform::fs::isDirectory(path(name)))
            continue;
        const std::string stamp = name.substr(prefix.size(), 15);
        const std::string rest = name.size() > prefix.size() + 16 ? name.substr(prefix.size() + 16) : "";
        folders.emplace_back(stamp, rest.empty() ? 0 : std::atoi(rest.c_str()), name);
    }
    if (folders.size() <= keptReplacedFolders) return;
    std::sort(folders.begin(), folders.end());
    for (size_t i = 0; i + keptReplacedFolders < folders.size(); ++i)
        if (!platform::fs::removeTree(path(std::get<2>(folders[i]))))
            trace("restore: " + std::get<2>(folders[i]) + " could not be removed");
}

} // namespace orv
