#include "platform/login/LoginItems.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/MacPath.hpp"
#include "platform/host/Host.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::host {

std::optional<std::string> accountUUID() { return simstate::accountUUID(); }

} // namespace platform::host

namespace platform::login {
namespace {

using nlohmann::json;

constexpr size_t kMaxRows = 256;
constexpr size_t kMaxText = 4096;

struct LoginState {
    ServiceScript script;
    bool approvalRequired = false;
    std::vector<Row> rows;
};

const char* dispositionName(Disposition d) {
    switch (d) {
    case Disposition::enabled: return "enabled";
    case Disposition::approval: return "approval";
    case Disposition::off: return "off";
    }
    return "enabled";
}

const char* modeName(Mode m) {
    switch (m) {
    case Mode::normal: return "normal";
    case Mode::hang: return "hang";
    case Mode::refuse: return "refuse";
    case Mode::notfound: return "notfound";
    case Mode::none: return "none";
    }
    return "normal";
}

simstate::Parsed<LoginState> parse(const std::string& text) {
    simstate::Parsed<LoginState> out;
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::string unread;
    const json j = platform::jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return fail(unread);
    if (!j.is_object()) return fail("not a JSON object");
    LoginState s;
    if (j.contains("service")) {
        const json& m = j["service"];
        if (!m.is_string()) return fail("service: expected normal, hang, refuse, notfound or none");
        const std::string name = m.get<std::string>();
        const Mode modes[] = {Mode::normal, Mode::hang, Mode::refuse, Mode::notfound, Mode::none};
        bool known = false;
        for (Mode mode : modes)
            if (name == modeName(mode)) s.script.mode = mode, known = true;
        if (!known) return fail("service: expected normal, hang, refuse, notfound or none");
    }
    if (j.contains("refusal")) {
        if (!j["refusal"].is_string()) return fail("refusal: expected text");
        s.script.refusal = j["refusal"].get<std::string>().substr(0, kMaxText);
    }
    if (j.contains("approvalRequired")) {
        if (!j["approvalRequired"].is_boolean()) return fail("approvalRequired: expected true or false");
        s.approvalRequired = j["approvalRequired"].get<bool>();
    }
    if (j.contains("rows")) {
        const json& rows = j["rows"];
        if (!rows.is_array() || rows.size() > kMaxRows) return fail("rows: expected a list of at most 256 rows");
        for (size_t i = 0; i < rows.size(); ++i) {
            const json& r = rows[i];
            const std::string at = "rows[" + std::to_string(i) + "]";
            if (!r.is_object() || !r.contains("bundleID") || !r["bundleID"].is_string() || !r.contains("path") ||
                !r["path"].is_string())
                return fail(at + ": expected {\"bundleID\": text, \"path\": text, ...}");
            Row row;
            row.bundleID = r["bundleID"].get<std::string>().substr(0, kMaxText);
            row.path = r["path"].get<std::string>().substr(0, kMaxText);
            const std::string d = r.value("disposition", std::string("enabled"));
            if (d == "enabled") row.disposition = Disposition::enabled;
            else if (d == "approval") row.disposition = Disposition::approval;
            else if (d == "off") row.disposition = Disposition::off;
            else return fail(at + ".disposition: expected enabled, approval or off");
            row.registration = r.value("registration", false);
            s.rows.push_back(std::move(row));
        }
    }
    out.value = std::move(s);
    return out;
}

std::string serialize(const LoginState& s) {
    json rows = json::array();
    for (const Row& r : s.rows)
        rows.push_back({{"bundleID", r.bundleID},
                        {"path", r.path},
                        {"disposition", dispositionName(r.disposition)},
                        {"registration", r.registration}});
    json j{{"service", modeName(s.script.mode)},
           {"refusal", s.script.refusal},
           {"approvalRequired", s.approvalRequired},
           {"rows", rows}};
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

simstate::StateFile<LoginState>& file() {
    // Never destroyed: a service worker may still read it while the process exits.
    static auto* f = new simstate::StateFile<LoginState>("login.json", parse, serialize, [] { return LoginState{}; });
    return *f;
}

// Per thread: service workers and the caller never share one sentence.
std::string& problem() {
    thread_local std::string p;
    return p;
}

std::shared_ptr<const LoginState> current() {
    auto s = file().read();
    static const auto empty = std::make_shared<const LoginState>();
    return s ? s : empty;
}

// Changes the rows and writes the database after them.
bool change(const std::function<bool(LoginState&)>& edit) {
    const bool changed = file().mutate(edit);
    if (!changed) {
        if (!file().lastProblem().empty()) problem() = file().lastProblem();
        return false;
    }
    return writeDatabase();
}

Row* registrationOf(LoginState& s, const std::string& id) {
    for (Row& r : s.rows)
        if (r.registration && r.bundleID == id) return &r;
    return nullptr;
}

const Row* registrationOf(const LoginState& s, const std::string& id) {
    for (const Row& r : s.rows)
        if (r.registration && r.bundleID == id) return &r;
    return nullptr;
}

// The answer comes after the caller's deadline.
void hangIfScripted(const ServiceScript& script) {
    if (script.mode == Mode::hang) sleepThread(kHangSeconds);
}

// ---- The keyed archive ---------------------------------------------------

std::string percentEncoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Archive {
    ValueArray objects{Value("$null")};
    Value add(Value v) {
        objects.push_back(std::move(v));
        return Value::uid(objects.size() - 1);
    }
    std::string encoded(const Value& root) const {
        ValueDict top{{"$archiver", Value("NSKeyedArchiver")},
                      {"$version", Value::numberInt(100000)},
                      {"$top", Value(ValueDict{{"root", root}})},
                      {"$objects", Value(objects)}};
        return plist::encodeBinary(Value(top));
    }
};

// An app record as the database keeps it: every value referenced.
Value appRecord(Archive& a, const Row& row) {
    const Value relative = a.add(Value("file://" + percentEncoded(row.path) + "/"));
    const Value url = a.add(Value(ValueDict{{"NS.relative", relative}, {"NS.base", Value::uid(0)}}));
    const Value type = a.add(Value::numberInt(2));
    const Value id = a.add(Value(row.bundleID));
    const int64_t disposition = row.disposition == Disposition::enabled ? 0x1 | 0x2 | 0x8 : 0x2 | 0x8;
    const Value disp = a.add(Value::numberInt(disposition));
    return a.add(Value(ValueDict{{"type", type}, {"bundleIdentifier", id}, {"url", url}, {"disposition", disp}}));
}

// A file of system records only (no app record), of `count` objects.
std::string systemOnlyArchive(size_t count) {
    Archive a;
    ValueArray refs;
    while (a.objects.size() + 1 < count) refs.push_back(a.add(Value("com.apple.background-item-" + std::to_string(a.objects.size()))));
    const Value root = a.add(Value(ValueDict{{"items", Value(refs)}}));
    return a.encoded(root);
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    const auto r = fs::writeAtomic(path, bytes, 0644, fs::Durability::ReplacedOnly);
    if (!r.ok) problem() = "the login records could not be written to " + path;
    return r.ok;
}

} // namespace

// ---- Services ---------------------------------------------------------------

std::optional<AppService> serviceFor(AppService::Kind kind, const std::string& name) {
    if (current()->script.mode == Mode::none) return std::nullopt;
    AppService s;
    s.kind_ = kind;
    const auto bundle = host::bundlePath();
    std::string path = bundle ? *bundle : host::executablePath();
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    s.path_ = fs::macPath(path);
    switch (kind) {
    case AppService::Kind::mainApp: s.id_ = host::bundleIdentifier(); break;
    case AppService::Kind::loginItem: s.id_ = name; break;
    case AppService::Kind::agent:
    case AppService::Kind::daemon: s.id_ = name; break;
    }
    return s;
}

std::optional<AppService> mainAppService() { return serviceFor(AppService::Kind::mainApp, ""); }
std::optional<AppService> loginItemService(const std::string& id) { return serviceFor(AppService::Kind::loginItem, id); }
std::optional<AppService> agentService(const std::string& p) { return serviceFor(AppService::Kind::agent, p); }
std::optional<AppService> daemonService(const std::string& p) { return serviceFor(AppService::Kind::daemon, p); }

int AppService::status() const {
    const auto s = current();
    hangIfScripted(s->script);
    if (s->script.mode == Mode::notfound) return 3;
    const Row* r = registrationOf(*s, id_);
    if (!r) return 0;
    return r->disposition == Disposition::enabled ? 1 : 2;
}

bool AppService::registerService(std::string* error) const {
    const auto before = current();
    hangIfScripted(before->script);
    if (before->script.mode == Mode::refuse || before->script.mode == Mode::notfound) {
        if (error)
            *error = before->script.mode == Mode::refuse ? before->script.refusal : "The login item could not be found.";
        return false;
    }
    const bool ok = change([this](LoginState& s) {
        if (Row* r = registrationOf(s, id_)) {
            r->path = path_;
            // A row the person switched off stays off; one waiting stays waiting.
            return true;
        }
        if (s.rows.size() >= kMaxRows) return false;
        s.rows.push_back({id_, path_, s.approvalRequired ? Disposition::approval : Disposition::enabled, true});
        return true;
    });
    if (!ok && error) *error = "The login item could not be registered: " + lastProblem();
    return ok;
}

bool AppService::unregisterService(std::string* error) const {
    const auto before = current();
    hangIfScripted(before->script);
    if (before->script.mode == Mode::refuse || before->script.mode == Mode::notfound) {
        if (error)
            *error = before->script.mode == Mode::refuse ? before->script.refusal : "The login item could not be found.";
        return false;
    }
    if (!registrationOf(*before, id_)) return true; // nothing to withdraw
    const bool ok = change([this](LoginState& s) {
        const auto end = std::remove_if(s.rows.begin(), s.rows.end(),
                                        [this](const Row& r) { return r.registration && r.bundleID == id_; });
        if (end == s.rows.end()) return false;
        s.rows.erase(end, s.rows.end());
        return true;
    });
    if (!ok && !registrationOf(*current(), id_)) return true;
    if (!ok && error) *error = "The login item could not be unregistered: " + lastProblem();
    return ok;
}

// ---- Protected folders ----------------------------------------------------------

namespace {

// No folder along the Mac path, from the system root down, is a link.
bool noLinkAlong(const std::string& macPath) {
    const std::string real = fs::systemPath(macPath);
    const std::string root = fs::simmacRoot() + "/root";
    if (real.compare(0, root.size() + 1, root + "/") != 0) return false;
    size_t at = root.size() + 1;
    while (at <= real.size()) {
        const size_t slash = real.find('/', at);
        const std::string prefix = real.substr(0, slash == std::string::npos ? real.size() : slash);
        struct stat st{};
        if (::lstat(prefix.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return true;
}

} // namespace

std::optional<std::vector<std::string>> listProtectedFolder(const std::string& macFolder) {
    if (!privacy::honoured(privacy::Service::FullDiskAccess)) return std::nullopt;
    if (macFolder.empty() || macFolder[0] != '/' || !noLinkAlong(macFolder)) return std::nullopt;
    const std::string real = fs::systemPath(macFolder);
    if (!fs::isDirectory(real)) return std::nullopt;
    return fs::listNames(real);
}

std::optional<std::string> readProtectedFile(const std::string& macFolder, const std::string& name, size_t maxBytes) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    if (!listProtectedFolder(macFolder)) return std::nullopt;
    const auto read = fs::readOwnFile(fs::systemPath(macFolder) + "/" + name, maxBytes);
    if (!read.ok()) return std::nullopt;
    return read.bytes;
}

// ---- The simulated Mac's side ------------------------------------------------------

std::vector<Row> rows() { return current()->rows; }

bool copyExists(const std::string& macPath) { return !macPath.empty() && fs::exists(fs::systemPath(macPath)); }

bool addRecord(const std::string& bundleID, const std::string& macPath, bool enabled) {
    if (bundleID.empty() || bundleID.size() > kMaxText || macPath.empty() || macPath.size() > kMaxText) {
        problem() = "a record needs a bundle identifier and a path";
        return false;
    }
    return change([&](LoginState& s) {
        if (s.rows.size() >= kMaxRows) {
            problem() = "the login records hold 256 rows already";
            return false;
        }
        const bool registered = registrationOf(s, bundleID) != nullptr;
        s.rows.push_back({bundleID, macPath, enabled ? Disposition::enabled : Disposition::off, !registered});
        return true;
    });
}

bool removeRecord(const std::string& bundleID, const std::optional<std::string>& macPath) {
    return change([&](LoginState& s) {
        const auto end = std::remove_if(s.rows.begin(), s.rows.end(), [&](const Row& r) {
            return r.bundleID == bundleID && (!macPath || r.path == *macPath);
        });
        if (end == s.rows.end()) {
            problem() = "no login record of " + bundleID + (macPath ? " at " + *macPath : std::string());
            return false;
        }
        s.rows.erase(end, s.rows.end());
        return true;
    });
}

bool setAllowed(const std::string& bundleID, bool allowed) {
    return change([&](LoginState& s) {
        bool any = false, wasOff = false;
        for (Row& r : s.rows)
            if (r.bundleID == bundleID) {
                any = true;
                wasOff = wasOff || r.disposition == Disposition::off;
                r.disposition = allowed ? Disposition::enabled : Disposition::off;
            }
        if (!any) {
            problem() = "no login record of " + bundleID;
            return false;
        }
        // Switching off and on rewrites the list: rows of missing copies go.
        if (allowed && wasOff) {
            s.rows.erase(std::remove_if(s.rows.begin(), s.rows.end(),
                                        [&](const Row& r) { return r.bundleID == bundleID && !copyExists(r.path); }),
                         s.rows.end());
            if (!registrationOf(s, bundleID))
                for (Row& r : s.rows)
                    if (r.bundleID == bundleID) {
                        r.registration = true;
                        break;
                    }
        }
        return true;
    });
}

bool setApprovalRequired(bool required) {
    return change([&](LoginState& s) {
        s.approvalRequired = required;
        return true;
    });
}

bool approvalRequired() { return current()->approvalRequired; }

bool setServiceScript(const ServiceScript& script) {
    return change([&](LoginState& s) {
        s.script = script;
        s.script.refusal = s.script.refusal.substr(0, kMaxText);
        return true;
    });
}

ServiceScript serviceScript() { return current()->script; }

bool writeDatabase() {
    const auto s = current();
    const std::string folder = fs::systemPath(kDatabaseFolder);
    if (!fs::makeDirs(folder, 0755)) {
        problem() = "the login records folder " + folder + " could not be made";
        return false;
    }
    Archive a;
    ValueArray items;
    for (const Row& r : s->rows) items.push_back(appRecord(a, r));
    const Value root = a.add(Value(ValueDict{{"items", Value(items)}}));
    bool ok = writeBytes(folder + "/BackgroundItems-v18.btm", systemOnlyArchive(17));
    ok = writeBytes(folder + "/BackgroundItems-v16.btm", systemOnlyArchive(9)) && ok;
    if (const auto uuid = host::accountUUID())
        ok = writeBytes(folder + "/BackgroundItems-v18-" + *uuid + ".btm", a.encoded(root)) && ok;
    return ok;
}

std::string lastProblem() { return problem().empty() ? file().lastProblem() : problem(); }

} // namespace platform::login
