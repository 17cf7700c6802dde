#include "platform/net/AccountSettingsHost.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceShare.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/net/Url.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

constexpr size_t kMaxSettingsBody = size_t(4) << 20;
constexpr size_t kMaxPersonFile = size_t(1) << 20;
constexpr const char* kOwnedKeys = "owned_keys";

struct SettingsRecord {
    long long revision = 0;
    std::optional<std::string> account;            // the account half's text as stored
    std::map<std::string, std::string> devices;    // device label -> device half's text
};
struct SettingsState {
    std::optional<size_t> limit;
    std::map<std::string, SettingsRecord> records; // by account e-mail
    std::map<std::string, OrgLayer> orgs;
};

simstate::Parsed<SettingsState> parseSettings(const std::string& text) {
    using P = simstate::Parsed<SettingsState>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        SettingsState s;
        if (j.contains("limit") && !j["limit"].is_null()) s.limit = j["limit"].get<size_t>();
        // value() answers a copy: keep it alive while its items are walked.
        const json records = j.value("records", json::object()), orgs = j.value("orgs", json::object());
        for (const auto& [email, r] : records.items()) {
            SettingsRecord rec;
            rec.revision = r.at("revision").get<long long>();
            if (r.contains("account") && !r["account"].is_null()) rec.account = r["account"].get<std::string>();
            const json devices = r.value("devices", json::object());
            for (const auto& [label, blob] : devices.items()) rec.devices[label] = blob.get<std::string>();
            s.records[email] = std::move(rec);
        }
        for (const auto& [email, o] : orgs.items())
            s.orgs[email] = {o.at("blob").get<std::string>(), o.at("schema").get<long long>(),
                             o.at("revision").get<long long>(), o.at("reason").get<std::string>()};
        return P::success(std::move(s));
    } catch (const json::exception& e) {
        return P::failure(e.what());
    }
}

std::string serializeSettings(const SettingsState& s) {
    json j{{"limit", s.limit ? json(*s.limit) : json(nullptr)}, {"records", json::object()}, {"orgs", json::object()}};
    for (const auto& [email, r] : s.records) {
        json rec{{"revision", r.revision}, {"account", r.account ? json(*r.account) : json(nullptr)},
                 {"devices", json::object()}};
        for (const auto& [label, blob] : r.devices) rec["devices"][label] = blob;
        j["records"][email] = std::move(rec);
    }
    for (const auto& [email, o] : s.orgs)
        j["orgs"][email] = {{"blob", o.blob}, {"schema", o.schema}, {"revision", o.revision}, {"reason", o.reason}};
    return j.dump(1);
}

simstate::StateFile<SettingsState>& recordStore() {
    static simstate::StateFile<SettingsState> f(std::string("services/") + kHost + "/settings.json", parseSettings,
                                                serializeSettings, [] { return SettingsState{}; }, {}, &serviceRoot);
    return f;
}

bool changeSettings(const std::function<bool(SettingsState&)>& work, std::string* why) {
    if (serviceFolder().empty()) {
        if (why) *why = "the account service's folder could not be made";
        return false;
    }
    return recordStore().mutate([&](SettingsState& s) { return work(s); });
}

// A JSON object parsed from text, or a discarded value.
json objectIn(const std::string& text) {
    json j = jsonio::parseBounded(text);
    return j.is_object() ? j : json(json::value_t::discarded);
}

std::string answerJson(const json& j) { return j.dump(); }

HttpResult settingsGet(const SettingsState& s, const SyncCaller& caller, const Url& url) {
    std::optional<long long> have;
    for (size_t at = 0; at <= url.query.size();) {
        const size_t amp = std::min(url.query.find('&', at), url.query.size());
        const std::string item = url.query.substr(at, amp - at);
        if (item.rfind("have=", 0) == 0 && item.size() > 5 &&
            item.find_first_not_of("0123456789", 5) == std::string::npos && item.size() < 19)
            have = std::stoll(item.substr(5));
        at = amp + 1;
    }
    json out = json::object();
    const auto rec = s.records.find(caller.email);
    if (rec != s.records.end()) {
        if (have && *have == rec->second.revision)
            return siminternet::jsonAnswer(200, answerJson({{"unchanged", true}, {"revision", rec->second.revision}}));
        if (rec->second.account)
            out["account"] = {{"revision", rec->second.revision}, {"blob", *rec->second.account}};
        const auto device = rec->second.devices.find(caller.device);
        if (device != rec->second.devices.end()) out["device"] = {{"blob", device->second}};
    }
    const auto org = s.orgs.find(caller.email);
    if (org != s.orgs.end()) {
        out["org"] = {{"blob", org->second.blob}, {"schema_version", org->second.schema},
                      {"revision", org->second.revision}};
        out["org_reason"] = org->second.reason;
    }
    return siminternet::jsonAnswer(200, answerJson(out));
}

HttpResult settingsPut(const HttpRequest& request, const SyncCaller& caller) {
    static const char* kBad = R"({"error":"bad_body"})";
    if (request.body.size() > kMaxSettingsBody) return siminternet::jsonAnswer(413, R"({"error":"too_large"})");
    const json body = jsonio::parseBounded(request.body);
    if (!body.is_object()) return siminternet::jsonAnswer(400, kBad);
    const auto schema = body.find("schema_version");
    if (schema == body.end() || !schema->is_number_integer() || schema->get<long long>() < 1)
        return siminternet::jsonAnswer(400, kBad);
    std::optional<std::string> account, device;
    std::optional<long long> base;
    for (const char* half : {"account", "device"}) {
        const auto it = body.find(half);
        if (it == body.end()) continue;
        if (!it->is_object() || !it->contains("blob") || !(*it)["blob"].is_string()) return siminternet::jsonAnswer(400, kBad);
        const std::string text = (*it)["blob"].get<std::string>();
        if (objectIn(text).is_discarded()) return siminternet::jsonAnswer(400, kBad);
        if (std::string(half) == "account") {
            account = text;
            if (it->contains("base_revision")) {
                if (!(*it)["base_revision"].is_number_integer()) return siminternet::jsonAnswer(400, kBad);
                base = (*it)["base_revision"].get<long long>();
            }
        } else {
            device = text;
        }
    }
    if (!account && !device) return siminternet::jsonAnswer(400, kBad);
    long status = 500;
    json out;
    std::string why;
    (void)changeSettings(
        [&](SettingsState& s) {
            const size_t limit = s.limit.value_or(kDefaultHalfLimit);
            if ((account && account->size() > limit) || (device && device->size() > limit)) {
                status = 413, out = {{"error", "too_large"}};
                return false;
            }
            SettingsRecord& rec = s.records[caller.email]; // an absent record is revision 0
            if (account && base && *base != rec.revision) {
                status = 409, out = {{"error", "conflict"}, {"revision", rec.revision}};
                return false;
            }
            if (account) rec.account = *account, rec.revision += 1;
            if (device) rec.devices[caller.device] = *device;
            status = 200, out = {{"revision", rec.revision}};
            return true;
        },
        &why);
    if (status == 500) out = {{"error", "unavailable"}};
    return siminternet::jsonAnswer(status, answerJson(out));
}

// Another Mac's upload: the account half's entries changed by `edit`, the
// revision raised by one.
bool editAccountHalf(const std::string& email, const std::function<bool(json&, std::string*)>& edit, std::string* why,
                     bool refuseDamaged = false) {
    bool known = false;
    for (const auto& row : accounts()) known = known || (row.email == email && row.state == "active");
    if (!known) {
        if (why) *why = "no active account " + email;
        return false;
    }
    std::string refusal;
    const bool ok = changeSettings(
        [&](SettingsState& s) {
            SettingsRecord& rec = s.records[email];
            json blob = rec.account ? objectIn(*rec.account) : json::object();
            if (blob.is_discarded() && refuseDamaged) {
                refusal = "the account half is unreadable (not a JSON object); nothing published";
                return false;
            }
            if (blob.is_discarded()) blob = json::object(); // a damaged half is replaced whole
            if (!edit(blob, &refusal)) return false;
            rec.account = blob.dump();
            rec.revision += 1;
            return true;
        },
        why);
    if (!ok && why && !refusal.empty()) *why = refusal;
    else if (!ok && why && why->empty()) *why = recordStore().lastProblem();
    return ok;
}

void own(json& blob, const std::string& key, bool owned) {
    std::set<std::string> keys;
    if (blob.contains(kOwnedKeys) && blob[kOwnedKeys].is_array())
        for (const auto& k : blob[kOwnedKeys])
            if (k.is_string()) keys.insert(k.get<std::string>());
    if (owned) keys.insert(key);
    else keys.erase(key);
    blob[kOwnedKeys] = json(std::vector<std::string>(keys.begin(), keys.end()));
}

bool plainKey(const std::string& key, std::string* why) {
    if (key.empty() || key == kOwnedKeys || key.rfind("file:", 0) == 0) {
        if (why) *why = "not a settings key: " + key;
        return false;
    }
    return true;
}

} // namespace

HttpResult settingsAnswer(const HttpRequest& request, const Url& url) {
    if (url.path.substr(std::string(kSettingsPath).size()) != kApp)
        return siminternet::jsonAnswer(404, R"({"error":"unknown_app"})");
    if (request.method != "GET" && request.method != "PUT")
        return siminternet::jsonAnswer(405, R"({"error":"method_not_allowed"})");
    std::string refusal;
    const auto caller = syncCaller(request, &refusal);
    if (!caller) return siminternet::jsonAnswer(401, refusal);
    if (request.method == "PUT") return settingsPut(request, *caller);
    const auto state = recordStore().read();
    return settingsGet(state ? *state : SettingsState{}, *caller, url);
}

std::vector<std::string> settingsListing(const std::string& email) {
    const auto state = recordStore().read();
    std::vector<std::string> lines;
    const SettingsState empty;
    const SettingsState& s = state ? *state : empty;
    const auto rec = s.records.find(email);
    if (rec == s.records.end()) {
        lines.push_back("no settings record");
    } else {
        lines.push_back("revision " + std::to_string(rec->second.revision));
        if (rec->second.account) {
            std::string why;
            const json blob = jsonio::parseBounded(*rec->second.account, &why);
            if (blob.is_discarded() || !blob.is_object()) {
                lines.push_back("account half: unreadable (not a JSON object)");
            } else {
                for (const auto& [key, value] : blob.items()) {
                    if (key.rfind("file:", 0) == 0)
                        lines.push_back("  " + key + " = " + std::to_string(value.dump().size()) + " bytes");
                    else
                        lines.push_back("  " + key + " = " + value.dump());
                }
            }
        }
        for (const auto& [label, text] : rec->second.devices) {
            const json blob = objectIn(text);
            lines.push_back("device \"" + label + "\": " +
                            (blob.is_discarded() ? std::string("unreadable") : std::to_string(blob.size()) + " entries"));
        }
    }
    const auto org = s.orgs.find(email);
    if (org == s.orgs.end()) {
        if (rec != s.records.end()) lines.push_back("org: none");
    } else {
        lines.push_back("org: schema " + std::to_string(org->second.schema) + ", revision " +
                        std::to_string(org->second.revision) +
                        (org->second.reason.empty() ? std::string() : ", reason \"" + org->second.reason + "\""));
    }
    return lines;
}

bool settingsSet(const std::string& email, const std::string& key, const std::string& jsonText, std::string* why) {
    if (!plainKey(key, why)) return false;
    const json value = jsonio::parseBounded(jsonText);
    if (value.is_discarded()) {
        if (why) *why = "not JSON text: " + jsonText;
        return false;
    }
    return editAccountHalf(email, [&](json& blob, std::string*) {
        blob[key] = value;
        own(blob, key, true);
        return true;
    }, why);
}

bool settingsDelete(const std::string& email, const std::string& key, std::string* why) {
    if (!plainKey(key, why)) return false;
    return editAccountHalf(email, [&](json& blob, std::string* refusal) {
        if (!blob.contains(key)) {
            *refusal = "the account half holds no " + key;
            return false;
        }
        blob.erase(key);
        own(blob, key, false);
        return true;
    }, why);
}

bool settingsFile(const std::string& email, const std::string& name, const std::string& jsonText, std::string* why) {
    const bool plainName = !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
                           name[0] != '.';
    if (!plainName) {
        if (why) *why = "not a support-file name: " + name;
        return false;
    }
    if (jsonText.size() > kMaxPersonFile) {
        if (why) *why = "the file is over 1 MB";
        return false;
    }
    const json value = jsonio::parseBounded(jsonText);
    if (!value.is_object() && !value.is_array()) {
        if (why) *why = "the file does not hold a JSON object or array";
        return false;
    }
    return editAccountHalf(email, [&](json& blob, std::string*) {
        blob["file:" + name] = value;
        own(blob, "file:" + name, true);
        return true;
    }, why);
}

bool settingsRaw(const std::string& email, const std::string& text, std::string* why) {
    bool known = false;
    for (const auto& row : accounts()) known = known || (row.email == email && row.state == "active");
    if (!known) {
        if (why) *why = "no active account " + email;
        return false;
    }
    const bool ok = changeSettings([&](SettingsState& s) {
        SettingsRecord& rec = s.records[email];
        rec.account = text;
        rec.revision += 1;
        return true;
    }, why);
    if (!ok && why && why->empty()) *why = recordStore().lastProblem();
    return ok;
}

bool settingsClear(const std::string& email, std::string* why) {
    const bool ok = changeSettings([&](SettingsState& s) { return s.records.erase(email) > 0; }, why);
    if (!ok && why && why->empty()) *why = "no settings record for " + email;
    return ok;
}

bool setSettingsLimit(std::optional<size_t> bytes, std::string* why) {
    const bool ok = changeSettings([&](SettingsState& s) { return s.limit = bytes, true; }, why);
    if (!ok && why && why->empty()) *why = recordStore().lastProblem();
    return ok;
}

bool setSettingsOrg(const std::string& email, const std::optional<OrgLayer>& org, std::string* why) {
    const bool ok = changeSettings([&](SettingsState& s) {
        if (org) s.orgs[email] = *org;
        else s.orgs.erase(email);
        return true;
    }, why);
    if (!ok && why && why->empty()) *why = recordStore().lastProblem();
    return ok;
}

long long settingsRevision(const std::string& email) {
    const auto state = recordStore().read();
    if (!state) return 0;
    const auto rec = state->records.find(email);
    return rec == state->records.end() ? 0 : rec->second.revision;
}

// ---- The shared layout another Mac publishes ----

namespace {

// The same name always gives the same upper-case id (two FNV-1a passes).
std::string layoutDeviceId(const std::string& name) {
    uint64_t h[2] = {1469598103934665603ull, 1099511628211ull * 31};
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned char c : "simmac layout device " + name) {
            h[pass] ^= c + pass;
            h[pass] *= 1099511628211ull;
        }
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llX%016llX", (unsigned long long)h[0], (unsigned long long)h[1]);
    const std::string x(hex);
    return x.substr(0, 8) + "-" + x.substr(8, 4) + "-" + x.substr(12, 4) + "-" + x.substr(16, 4) + "-" + x.substr(20, 12);
}

std::string localTime(double since1970) {
    const std::time_t t = std::time_t(since1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// No tombstone, or one older than the latest rename or arrangement.
bool liveEntry(const json& entry) {
    const auto deleted = entry.find("deletedAt");
    if (deleted == entry.end() || !deleted->is_number()) return true;
    double latest = entry.value("nameEditedAt", 0.0);
    if (const auto l = entry.find("layout"); l != entry.end() && l->is_object())
        latest = std::max(latest, l->value("editedAt", 0.0));
    return deleted->get<double>() < latest;
}

std::string freshNamedId(const json& layouts) {
    static std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(random() & 0xffffffffu));
        if (!layouts.contains(hex)) return hex;
    }
}

json& namedLayoutsIn(json& blob) {
    json& file = blob["file:layouts.json"];
    if (!file.is_object()) file = json::object();
    if (!file["layouts"].is_object()) file["layouts"] = json::object();
    return file["layouts"];
}

// The one live entry of that name, or none.
json* liveNamed(json& layouts, const std::string& name) {
    json* found = nullptr;
    for (auto& [id, entry] : layouts.items())
        if (entry.is_object() && entry.value("name", std::string()) == name && liveEntry(entry)) {
            if (found) return nullptr;
            found = &entry;
        }
    return found;
}

size_t listSize(const json& plan, const char* key) {
    const auto it = plan.find(key);
    return it != plan.end() && it->is_array() ? it->size() : 0;
}

} // namespace

std::vector<std::string> layoutListing(const std::string& email) {
    const auto state = recordStore().read();
    json blob = json::object();
    if (state) {
        const auto rec = state->records.find(email);
        if (rec != state->records.end() && rec->second.account) {
            blob = objectIn(*rec->second.account);
            if (blob.is_discarded()) return {"account half: unreadable (not a JSON object)"};
        }
    }
    std::vector<std::string> lines;
    const auto shared = blob.find("file:layout.json");
    if (shared == blob.end() || !shared->is_object()) {
        lines.push_back("shared: none");
    } else {
        const json& l = *shared;
        const json plan = l.value("plan", json::object());
        const std::string on = l.value("editedOn", std::string());
        std::string line = "shared: from " + l.value("editedOnName", std::string("?")) + " (" + on.substr(0, 8) +
                           "), edited " + localTime(l.value("editedAt", 0.0)) + ", " +
                           std::to_string(listSize(plan, "show")) + " shown / " + std::to_string(listSize(plan, "hide")) +
                           " in Row 1 / " + std::to_string(listSize(plan, "alwaysHide")) + " always hidden; ";
        const auto order = l.find("mainOrder");
        if (order != l.end() && order->is_array()) {
            std::string keys;
            for (const auto& k : *order)
                if (k.is_string()) keys += (keys.empty() ? "" : " | ") + k.get<std::string>();
            line += "order: " + keys;
        } else {
            line += "no order";
        }
        lines.push_back(line);
    }
    const auto named = blob.find("file:layouts.json");
    if (named != blob.end() && named->is_object() && named->contains("layouts") && (*named)["layouts"].is_object())
        for (const auto& [id, entry] : (*named)["layouts"].items())
            if (entry.is_object()) {
                const json layout = entry.value("layout", json::object());
                lines.push_back("named " + id + " \"" + entry.value("name", std::string()) + "\": from " +
                                layout.value("editedOnName", std::string("?")) + ", edited " +
                                localTime(layout.value("editedAt", entry.value("nameEditedAt", 0.0))) + ", " +
                                (liveEntry(entry) ? "live" : "deleted"));
            }
    return lines;
}

bool layoutPublish(const std::string& email, const PublishedLayout& p, std::string* why) {
    if (p.mac.empty()) {
        if (why) *why = "publish: --mac <name> is needed";
        return false;
    }
    const double at = p.at ? *p.at : double(std::time(nullptr));
    json layout{{"plan",
                 {{"show", p.show}, {"hide", p.hide}, {"alwaysHide", p.always}, {"source", ""}, {"importedAt", ""}}},
                {"editedAt", at},
                {"editedOn", layoutDeviceId(p.mac)},
                {"editedOnName", p.mac}};
    if (p.order) layout["mainOrder"] = *p.order;
    return editAccountHalf(
        email,
        [&](json& blob, std::string*) {
            // As a Mac's upload: a move for every placement at its time,
            // beside the records already there (the newer of two wins).
            json moves = json::object();
            if (const auto old = blob.find("file:layout.json"); old != blob.end() && old->is_object())
                if (const auto m = old->find("moves"); m != old->end() && m->is_object()) moves = *m;
            const auto record = [&](const std::vector<std::string>& ids, const char* side) {
                for (size_t i = 0; i < ids.size(); ++i) {
                    const auto mine = moves.find(ids[i]);
                    if (mine != moves.end() && mine->is_object() && mine->value("at", 0.0) > at) continue;
                    json r{{"side", side}, {"at", at}};
                    if (i > 0) r["after"] = ids[i - 1];
                    moves[ids[i]] = std::move(r);
                }
            };
            record(p.show, "keep");
            record(p.hide, "hide");
            record(p.always, "alwaysHide");
            if (!moves.empty()) layout["moves"] = std::move(moves);
            blob["file:layout.json"] = layout;
            own(blob, "file:layout.json", true);
            return true;
        },
        why, true);
}

bool namedAdd(const std::string& email, const std::string& name, const PublishedLayout& p, std::string* why) {
    if (p.mac.empty() || name.empty()) {
        if (why) *why = "named add: a name and --mac <name> are needed";
        return false;
    }
    const double now = p.at ? *p.at : double(std::time(nullptr));
    json layout{{"plan",
                 {{"show", p.show}, {"hide", p.hide}, {"alwaysHide", p.always}, {"source", ""}, {"importedAt", ""}}},
                {"editedAt", now},
                {"editedOn", layoutDeviceId(p.mac)},
                {"editedOnName", p.mac}};
    if (p.order) layout["mainOrder"] = *p.order;
    return editAccountHalf(
        email,
        [&](json& blob, std::string*) {
            json& layouts = namedLayoutsIn(blob);
            layouts[freshNamedId(layouts)] = json{{"name", name}, {"nameEditedAt", now}, {"layout", layout}};
            own(blob, "file:layouts.json", true);
            return true;
        },
        why, true);
}

bool namedRename(const std::string& email, const std::string& from, const std::string& to, std::string* why) {
    return editAccountHalf(
        email,
        [&](json& blob, std::string* err) {
            json* entry = liveNamed(namedLayoutsIn(blob), from);
            if (!entry || to.empty()) {
                if (err) *err = "named rename: no single live layout named \"" + from + "\"";
                return false;
            }
            (*entry)["name"] = to;
            (*entry)["nameEditedAt"] = double(std::time(nullptr));
            own(blob, "file:layouts.json", true);
            return true;
        },
        why, true);
}

bool namedDelete(const std::string& email, const std::string& name, std::string* why) {
    return editAccountHalf(
        email,
        [&](json& blob, std::string* err) {
            json* entry = liveNamed(namedLayoutsIn(blob), name);
            if (!entry) {
                if (err) *err = "named delete: no single live layout named \"" + name + "\"";
                return false;
            }
            double at = double(std::time(nullptr));
            at = std::max(at, entry->value("nameEditedAt", 0.0) + 0.001);
            if (const auto l = entry->find("layout"); l != entry->end() && l->is_object())
                at = std::max(at, l->value("editedAt", 0.0) + 0.001);
            (*entry)["deletedAt"] = at;
            own(blob, "file:layouts.json", true);
            return true;
        },
        why, true);
}

} // namespace platform::net::accountservice
