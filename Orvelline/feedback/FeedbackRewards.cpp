#include "Orvelline/feedback/FeedbackRewards.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/defaults/CloudStore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Scalars.hpp"
#include "platform/net/Url.hpp"

namespace orv::Feedback {
namespace {

using nlohmann::json;

std::optional<std::string> textField(const json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_string()) return std::nullopt;
    return object[key].get<std::string>();
}

std::optional<int64_t> integerField(const json& object, const char* key) {
    if (!object.contains(key)) return std::nullopt;
    const json& v = object[key];
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

struct Assigned {
    std::mutex lock;
    std::string address;
};

Assigned& assigned() {
    static Assigned* a = new Assigned;
    return *a;
}

} // namespace

const Rewards& Rewards::builtin() {
    static const Rewards kBuiltin{
        10,
        50,
        "builtin",
        {"Confirmed bugs and ideas we build earn $10 in Zentrova Cash, good toward any Zentrova purchase.",
         "Share an idea we build, or catch a bug we confirm, and $10 in Zentrova Cash lands in your account. A fully "
         "specced idea or a detailed walkthrough earns up to $50.",
         "We triage every report. If this bug is confirmed, $10 or more in Zentrova Cash lands at",
         "We read every idea. If we build it, $10 or more in Zentrova Cash lands at"},
    };
    return kBuiltin;
}

std::optional<Rewards> Rewards::decode(std::string_view body) {
    if (body.size() > kMaxRewardsReplyBytes) return std::nullopt;
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("copy") || !j["copy"].is_object()) return std::nullopt;
    const json& c = j["copy"];
    const auto base = integerField(j, "base_usd"), max = integerField(j, "max_usd");
    const auto source = textField(j, "source");
    const auto settings = textField(c, "settings_line"), sheet = textField(c, "sheet_line"),
               bug = textField(c, "confirm_bug"), idea = textField(c, "confirm_idea");
    if (!base || !max || !source || !settings || !sheet || !bug || !idea) return std::nullopt;
    return Rewards{*base, *max, *source, {*settings, *sheet, *bug, *idea}};
}

std::string rewardsCacheKey(const std::string& appKey) { return "zentrova.fb.rewards." + appKey; }

Rewards rewards() {
    const auto cached = platform::Defaults::standard().getData(rewardsCacheKey(appKey()));
    if (cached)
        if (auto r = Rewards::decode(*cached)) return *r;
    return Rewards::builtin();
}

void refreshRewards() {
    const std::string app = appKey();
    if (app.empty()) return;
    const auto base = rewardsEndpoint();
    if (!base) return;
    platform::net::HttpRequest request;
    request.method = "GET";
    request.url = *base + "?app=" + platform::net::queryEncoded(app);
    request.timeout = 8;
    request.maxBodyBytes = kMaxRewardsReplyBytes;
    session()(std::move(request), [](platform::net::HttpResult result) {
        if (!result.response || result.response->status != 200) return;
        const std::string& body = result.response->body;
        if (body.size() > kMaxRewardsReplyBytes || !Rewards::decode(body)) return;
        // The app key as it is now: a host may have changed it meanwhile.
        (void)platform::Defaults::standard().set(rewardsCacheKey(appKey()), platform::Value::data(body));
    });
}

const std::vector<std::string>& contactEmailDefaultsKeys() {
    static const std::vector<std::string> kKeys{"zentrova.account.email", "zentrovaAccountEmail", "account.email",
                                                "signedInEmail"};
    return kKeys;
}

std::string trimmed(std::string_view text) {
    const std::u32string u = platform::intl::scalars(text);
    size_t first = 0, last = u.size();
    while (first < last && platform::intl::isWhitespaceOrNewline(u[first])) ++first;
    while (last > first && platform::intl::isWhitespaceOrNewline(u[last - 1])) --last;
    if (first == 0 && last == u.size()) return std::string(text);
    return platform::intl::utf8(std::u32string_view(u).substr(first, last - first));
}

bool isPlausibleAddress(const std::string& a) {
    return a.find('@') != std::string::npos && a.find('.') != std::string::npos && a.front() != '@' &&
           a.find(' ') == std::string::npos;
}

std::string contactEmail() {
    {
        Assigned& a = assigned();
        std::lock_guard g(a.lock);
        if (!a.address.empty()) return a.address;
    }
    return resolveContactEmail(platform::Defaults::standard());
}

void setContactEmail(std::string address) {
    Assigned& a = assigned();
    std::lock_guard g(a.lock);
    a.address = std::move(address);
}

std::string resolveContactEmail(platform::Defaults& store, const std::optional<std::vector<std::string>>& keys) {
    if (const auto cloud = platform::CloudStore::shared().getString(rememberedContactKey)) {
        const std::string t = trimmed(*cloud);
        if (isPlausibleAddress(t)) return t;
    }
    std::vector<std::string> order;
    if (keys) {
        order = *keys;
    } else {
        order.push_back(rememberedContactKey);
        for (const auto& k : contactEmailDefaultsKeys()) order.push_back(k);
    }
    for (const auto& key : order)
        if (const auto v = store.getString(key)) {
            const std::string t = trimmed(*v);
            if (isPlausibleAddress(t)) return t;
        }
    return {};
}

void rememberContact(const std::string& address) {
    const std::string t = trimmed(address);
    // The same test as resolving, so an address kept is one offered later.
    if (!isPlausibleAddress(t)) return;
    (void)platform::Defaults::standard().set(rememberedContactKey, platform::Value(t));
    (void)platform::CloudStore::shared().set(rememberedContactKey, platform::Value(t));
    (void)platform::CloudStore::shared().synchronize();
    setContactEmail(t);
}

} // namespace orv::Feedback
