#include "platform/usernotify/UserNotifications.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"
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
            if (d.has("userInfo")) {
                const In info = d.obj("userInfo");
                if (!info.self().is_object()) info.fail("expected an object");
                for (auto& [key, v] : info.self().items()) {
                    if (v.is_string()) x.userInfo[key] = v.get<std::string>();
                    else if (v.is_number()) x.userInfo[key] = info.num(key.c_str(), 0);
                    else x.userInfo[key] = info.strings(key.c_str());
                }
            }
            if (d.has("presentation")) x.presentation = d.strings("presentation");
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
        if (!x.userInfo.empty()) {
            json info = json::object();
            for (auto& entry : x.userInfo)
                std::visit([&](const auto& value) { info[entry.first] = value; }, entry.second);
            list.back()["userInfo"] = info;
        }
        if (!x.presentation.empty()) list.back()["presentation"] = x.presentation;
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

struct DelegateSlot {
    std::mutex lock;
    std::shared_ptr<Delegate> delegate;
    std::function<bool()> frontmost;
    ObserverToken clicks;
};

DelegateSlot& slot() {
    static auto* s = new DelegateSlot();
    return *s;
}

std::shared_ptr<Delegate> currentDelegate() {
    std::lock_guard<std::mutex> hold(slot().lock);
    return slot().delegate;
}

// A click on one of this process's notices: the delegate hears it with the
// notice's user info as delivered.
void heardClick(const Notification& n) {
    if (n.intValue("pid").value_or(0) != host::pid()) return;
    auto delegate = currentDelegate();
    if (!delegate) return;
    Response response{n.stringValue("identifier").value_or(""), {}};
    const std::string bundle = n.stringValue("bundle").value_or("");
    const auto state = file().read();
    for (const auto& x : state->delivered)
        if (x.bundle == bundle && x.identifier == response.identifier) response.userInfo = x.userInfo;
    delegate->didReceive(response, [] {});
}

} // namespace

// While the app is frontmost its delegate says how a new notice shows; the
// answer is kept with the notice.
void Center::askWillPresent(const Notice& notice) const {
    std::function<bool()> frontmost;
    {
        std::lock_guard<std::mutex> hold(slot().lock);
        if (!slot().delegate) return;
        frontmost = slot().frontmost;
    }
    const std::string bundle = bundle_;
    MainLoop::post([notice, frontmost, bundle] {
        auto delegate = currentDelegate();
        if (!delegate || !frontmost || !frontmost()) return;
        delegate->willPresent(notice, [notice, bundle](unsigned options) {
            std::vector<std::string> shown;
            if (options & kPresentList) shown.push_back("list");
            if (options & kPresentBanner) shown.push_back("banner");
            (void)file().mutate([&](Notices& n) {
                for (auto& x : n.delivered)
                    if (x.bundle == bundle && x.identifier == notice.identifier) x.presentation = shown;
                return true;
            });
        });
    });
}

std::shared_ptr<Delegate> Center::delegate() { return currentDelegate(); }

void Center::setDelegate(std::shared_ptr<Delegate> delegate) {
    std::lock_guard<std::mutex> hold(slot().lock);
    slot().delegate = std::move(delegate);
    if (slot().delegate && !slot().clicks)
        slot().clicks = DistributedNotificationCenter::defaultCenter().addObserver(clickWire, heardClick);
    if (!slot().delegate && slot().clicks) {
        DistributedNotificationCenter::defaultCenter().removeObserver(slot().clicks);
        slot().clicks = {};
    }
}

void Center::setFrontmostQuestion(std::function<bool()> question) {
    std::lock_guard<std::mutex> hold(slot().lock);
    slot().frontmost = std::move(question);
}

std::optional<std::string> click(const std::string& identifier, const std::optional<std::string>& bundle) {
    std::optional<Notice> hit;
    for (const auto& x : delivered())
        if (x.identifier == identifier && (!bundle || x.bundle == *bundle)) hit = x;
    if (!hit) return "no delivered notice " + identifier + (bundle ? " of " + *bundle : std::string()) + " to click";
    for (const auto& app : ws::WindowServer::shared().runningApps()) {
        if (app.simulated || app.bundleId != hit->bundle) continue;
        const auto sent = DistributedNotificationCenter::defaultCenter().post(
            clickWire, std::nullopt,
            {{"pid", int64_t(app.pid)}, {"bundle", hit->bundle}, {"identifier", hit->identifier}});
        if (!sent) return "the click could not reach " + hit->bundle;
        return std::nullopt;
    }
    return hit->bundle + " is not running, so nothing hears the click";
}

std::string describe(const NoticeInfo& info) {
    std::string out;
    for (const auto& [key, v] : info) {
        out += (out.empty() ? "" : " ") + key + "=";
        if (auto* text = std::get_if<std::string>(&v)) out += *text;
        else if (auto* number = std::get_if<double>(&v)) out += jsonio::json(*number).dump();
        else out += jsonio::json(std::get<std::vector<std::string>>(v)).dump();
    }
    return out;
}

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
    deliver(Notice{bundle_, identifier, title, body, sound, 0, category, {}, {}}, std::move(completion));
}

void Center::add(const std::string& identifier, const std::string& title, const std::string& body,
                 const NoticeInfo& info, std::function<void(std::optional<std::string>)> completion) const {
    deliver(Notice{bundle_, identifier, title, body, false, 0, {}, info, {}}, std::move(completion));
}

void Center::deliver(Notice fresh, std::function<void(std::optional<std::string>)> completion) const {
    const std::string bundle = bundle_;
    const std::string identifier = fresh.identifier;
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
        fresh.deliveredAt = Clock::wall();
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
    if (kept) askWillPresent(fresh);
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
