#include "platform/usernotify/UserNotifications.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace platform::usernotify {
namespace {

using json = nlohmann::json;

std::string path() { return fs::join(fs::simmacRoot(), "usernotify.json"); }

// The file as read; a damaged one is moved aside and read as fresh.
json load() {
    auto text = fs::readFile(path());
    if (!text) return json::object();
    auto j = json::parse(*text, nullptr, false);
    if (!j.is_object()) {
        fs::moveAside(path());
        return json::object();
    }
    return j;
}

// Read, change and write under the file's lock.
template <class F> auto change(F&& f) {
    fs::makePrivateDir(fs::simmacRoot());
    fs::FileLock lock(path());
    json j = load();
    auto result = f(j);
    (void)fs::writeAtomic(path(), j.dump(1), 0600, fs::Durability::ReplacedOnly);
    return result;
}

std::string str(const json& j, const char* key, const std::string& def = {}) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : def;
}

AuthorizationStatus statusIn(const json& j, const std::string& bundle) {
    auto it = j.find("status");
    if (it == j.end() || !it->is_object()) return AuthorizationStatus::notDetermined;
    return statusNamed(str(*it, bundle.c_str())).value_or(AuthorizationStatus::notDetermined);
}

bool grants(AuthorizationStatus s) {
    return s == AuthorizationStatus::authorized || s == AuthorizationStatus::provisional ||
           s == AuthorizationStatus::ephemeral;
}

} // namespace

const char* statusName(AuthorizationStatus s) {
    switch (s) {
    case AuthorizationStatus::notDetermined: return "notDetermined";
    case AuthorizationStatus::denied: return "denied";
    case AuthorizationStatus::authorized: return "authorized";
    case AuthorizationStatus::provisional: return "provisional";
    case AuthorizationStatus::ephemeral: return "ephemeral";
    }
    return "notDetermined";
}

std::optional<AuthorizationStatus> statusNamed(const std::string& name) {
    for (auto s : {AuthorizationStatus::notDetermined, AuthorizationStatus::denied, AuthorizationStatus::authorized,
                   AuthorizationStatus::provisional, AuthorizationStatus::ephemeral})
        if (name == statusName(s)) return s;
    return std::nullopt;
}

Center Center::current() { return Center(privacy::ownClient()); }

AuthorizationStatus Center::status() const { return statusIn(load(), bundle_); }

void Center::requestAuthorization(unsigned options, AuthorizationAnswer answer) const {
    const std::string bundle = bundle_;
    AuthorizationStatus now = change([&](json& j) {
        AuthorizationStatus s = statusIn(j, bundle);
        if (s == AuthorizationStatus::notDetermined) {
            auto scripted = statusNamed(str(j, "answer", "provisional")).value_or(AuthorizationStatus::provisional);
            // A provisional answer needs the provisional option; without it
            // the person is asked outright, which the script answers too.
            if (scripted == AuthorizationStatus::provisional && !(options & kOptionProvisional))
                scripted = AuthorizationStatus::authorized;
            s = scripted;
            j["status"][bundle] = statusName(s);
        }
        return s;
    });
    if (answer) dispatchGlobal(QoS::Default, [answer, now] { answer(grants(now), std::nullopt); });
}

void Center::add(const std::string& identifier, const std::string& title, const std::string& body, bool sound,
                 std::function<void(std::optional<std::string>)> completion) const {
    const std::string bundle = bundle_;
    std::optional<std::string> error = change([&](json& j) -> std::optional<std::string> {
        std::string e = str(j, "addError");
        if (!e.empty()) return e;
        if (!grants(statusIn(j, bundle))) return std::string("notifications are not allowed");
        json& list = j["delivered"];
        if (!list.is_array()) list = json::array();
        json fresh = {{"bundle", bundle}, {"identifier", identifier}, {"title", title},
                      {"body", body},     {"sound", sound},           {"deliveredAt", Clock::wall()}};
        for (auto& n : list)
            if (str(n, "bundle") == bundle && str(n, "identifier") == identifier) {
                n = fresh;
                return std::nullopt;
            }
        list.push_back(fresh);
        return std::nullopt;
    });
    if (completion) dispatchGlobal(QoS::Default, [completion, error] { completion(error); });
}

void Center::removeDelivered(const std::vector<std::string>& identifiers) const {
    const std::string bundle = bundle_;
    change([&](json& j) {
        json& list = j["delivered"];
        if (!list.is_array()) return 0;
        json kept = json::array();
        for (auto& n : list)
            if (str(n, "bundle") != bundle ||
                std::find(identifiers.begin(), identifiers.end(), str(n, "identifier")) == identifiers.end())
                kept.push_back(n);
        list = kept;
        return 0;
    });
}

std::vector<Notice> delivered() {
    std::vector<Notice> out;
    json j = load();
    auto it = j.find("delivered");
    if (it == j.end() || !it->is_array()) return out;
    for (auto& n : *it) {
        if (!n.is_object()) continue;
        Notice x;
        x.bundle = str(n, "bundle");
        x.identifier = str(n, "identifier");
        x.title = str(n, "title");
        x.body = str(n, "body");
        x.sound = n.value("sound", false);
        auto at = n.find("deliveredAt");
        if (at != n.end() && at->is_number()) x.deliveredAt = at->get<double>();
        out.push_back(x);
    }
    return out;
}

bool setScriptedAnswer(AuthorizationStatus answer) {
    change([&](json& j) {
        j["answer"] = statusName(answer);
        return 0;
    });
    return true;
}

bool setAddError(const std::string& error) {
    change([&](json& j) {
        j["addError"] = error;
        return 0;
    });
    return true;
}

bool setStatus(const std::string& bundle, AuthorizationStatus status) {
    change([&](json& j) {
        j["status"][bundle] = statusName(status);
        return 0;
    });
    return true;
}

} // namespace platform::usernotify
