#include "platform/usernotify/UserNotifications.hpp"

#include <algorithm>
#include <map>

#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::usernotify {
namespace {

using jsonio::json;
using In = jsonio::JsonIn;

// Older notices give way, so the file stays well under its read cap.
constexpr size_t kMaxDelivered = 1000;

struct Notices {
    std::map<std::string, AuthorizationStatus> status; // by bundle
    AuthorizationStatus answer = AuthorizationStatus::provisional;
    std::string addError;
    std::vector<Notice> delivered;
};

AuthorizationStatus readStatus(const In& in, const char* key, AuthorizationStatus def) {
    if (!in.has(key)) return def;
    auto s = statusNamed(in.str(key, ""));
    if (!s) In::failAt(in.path(key), "expected notDetermined, denied, authorized, provisional or ephemeral");
    return *s;
}

simstate::Parsed<Notices> parse(const std::string& text) {
    return jsonio::readJson<Notices>(text, [](const json& root) {
        const In in(root, "");
        Notices n;
        if (in.has("status")) {
            const In status = in.obj("status");
            for (auto& [bundle, v] : status.self().items())
                n.status[bundle] = readStatus(status, bundle.c_str(), AuthorizationStatus::notDetermined);
        }
        n.answer = readStatus(in, "answer", AuthorizationStatus::provisional);
        n.addError = in.str("addError", "");
        in.each("delivered", [&](const In& d) {
            Notice x;
            x.bundle = d.str("bundle", "");
            x.identifier = d.str("identifier", "");
            x.title = d.str("title", "");
            x.body = d.str("body", "");
            x.sound = d.boolean("sound", false);
            x.deliveredAt = d.num("deliveredAt", 0);
            x.category = d.str("category", "");
            n.delivered.push_back(std::move(x));
        });
        return n;
    });
}

std::string serialize(const Notices& n) {
    json j = json::object();
    json status = json::object();
    for (auto& [bundle, s] : n.status) status[bundle] = statusName(s);
    j["status"] = status;
    j["answer"] = statusName(n.answer);
    if (!n.addError.empty()) j["addError"] = n.addError;
    json list = json::array();
    for (auto& x : n.delivered) {
        list.push_back({{"bundle", x.bundle}, {"identifier", x.identifier}, {"title", x.title}, {"body", x.body},
                        {"sound", x.sound}, {"deliveredAt", x.deliveredAt}});
        if (!x.category.empty()) list.back()["category"] = x.category;
    }
    j["delivered"] = list;
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

simstate::StateFile<Notices>& file() {
    static auto* f = new simstate::StateFile<Notices>("usernotify.json", parse, serialize, [] { return Notices{}; });
    return *f;
}

AuthorizationStatus statusIn(const Notices& n, const std::string& bundle) {
    auto it = n.status.find(bundle);
    return it == n.status.end() ? AuthorizationStatus::notDetermined : it->second;
}

bool grants(AuthorizationStatus s) {
    return s == AuthorizationStatus::authorized || s == AuthorizationStatus::provisional ||
           s == AuthorizationStatus::ephemeral;
}

// A change that could not be kept, said as a sentence.
std::string notKept() {
    const std::string why = file().lastProblem();
    return "the notification could not be kept" + (why.empty() ? std::string() : " (" + why + ")");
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

AuthorizationStatus Center::status() const { return statusIn(*file().read(), bundle_); }

void Center::requestAuthorization(unsigned options, AuthorizationAnswer answer) const {
    const std::string bundle = bundle_;
    AuthorizationStatus now = statusIn(*file().read(), bundle);
    (void)file().mutate([&](Notices& n) {
        now = statusIn(n, bundle);
        if (now != AuthorizationStatus::notDetermined) return false;
        AuthorizationStatus scripted = n.answer;
        // A provisional answer needs the provisional option; without it
        // the person is asked outright, which the script answers too.
        if (scripted == AuthorizationStatus::provisional && !(options & kOptionProvisional))
            scripted = AuthorizationStatus::authorized;
        now = scripted;
        n.status[bundle] = scripted;
        return true;
    });
    if (answer) dispatchGlobal(QoS::Default, [answer, now] { answer(grants(now), std::nullopt); });
}

void Center::add(const std::string& identifier, const std::string& title, const std::string& body, bool sound,
                 const std::string& category, std::function<void(std::optional<std::string>)> completion) const {
    const std::string bundle = bundle_;
    std::optional<std::string> error;
    const bool kept = file().mutate([&](Notices& n) {
        if (!n.addError.empty()) {
            error = n.addError;
            return false;
        }
        if (!grants(statusIn(n, bundle))) {
            error = "notifications are not allowed";
            return false;
        }
        Notice fresh{bundle, identifier, title, body, sound, Clock::wall(), category};
        auto same = std::find_if(n.delivered.begin(), n.delivered.end(), [&](const Notice& x) {
            return x.bundle == bundle && x.identifier == identifier;
        });
        if (same != n.delivered.end()) *same = fresh;
        else n.delivered.push_back(fresh);
        if (n.delivered.size() > kMaxDelivered)
            n.delivered.erase(n.delivered.begin(), n.delivered.end() - kMaxDelivered);
        return true;
    });
    if (!kept && !error) error = notKept();
    if (completion) dispatchGlobal(QoS::Default, [completion, error] { completion(error); });
}

void Center::removeDelivered(const std::vector<std::string>& identifiers) const {
    const std::string bundle = bundle_;
    (void)file().mutate([&](Notices& n) {
        const size_t before = n.delivered.size();
        std::erase_if(n.delivered, [&](const Notice& x) {
            return x.bundle == bundle && std::find(identifiers.begin(), identifiers.end(), x.identifier) != identifiers.end();
        });
        return n.delivered.size() != before;
    });
}

std::vector<Notice> delivered() { return file().read()->delivered; }

bool setScriptedAnswer(AuthorizationStatus answer) {
    return file().mutate([&](Notices& n) {
        n.answer = answer;
        return true;
    });
}

bool setAddError(const std::string& error) {
    return file().mutate([&](Notices& n) {
        n.addError = error;
        return true;
    });
}

bool setStatus(const std::string& bundle, AuthorizationStatus status) {
    return file().mutate([&](Notices& n) {
        n.status[bundle] = status;
        return true;
    });
}

std::string lastProblem() { return file().lastProblem(); }

void forgetCache() { file().forget(); }

} // namespace platform::usernotify
