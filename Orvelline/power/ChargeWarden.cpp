#include "Orvelline/power/ChargeWarden.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/power/PowerTool.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/usernotify/UserNotifications.hpp"

namespace orv {
namespace {

std::string chargeText(const char* fmt, auto... args) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return n < 0 ? std::string() : std::string(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

void wardenLog(const std::string& line) { platform::host::systemLog("[Orvelline] " + line); }

bool sameKind(const ChargeHealth& a, const ChargeHealth& b) { return a.isTrouble() && a.kind == b.kind; }

} // namespace

std::string ChargeHealth::headline() const {
    switch (kind) {
    case Kind::slow: return "Charging very slowly";
    case Kind::losing: return "Losing charge while plugged in";
    case Kind::aboveLimit: return "Above your " + std::to_string(limit) + "% charge limit";
    default: return {};
    }
}

std::string ChargeHealth::body(int percent) const {
    switch (kind) {
    case Kind::slow:
        return chargeText("At %d%%. %.0fW is coming in from a %dW adapter, and only %.1fW of it is reaching the battery. "
                      "Re-seat the connector, or try a different socket.",
                      percent, inW, ratedW, toPackW);
    case Kind::losing:
        return chargeText("At %d%%. Only %.0fW is coming in and this Mac needs %.0fW, so it is drawing %.1fW out of the "
                      "battery. Re-seat the connector, or try a different socket.",
                      percent, inW, needsW, lossW);
    case Kind::aboveLimit: {
        const std::string l = std::to_string(limit);
        return "Above your " + l + "% limit, so macOS is running on battery until it comes down to " + l +
               "%. The charger is fine.";
    }
    default: return {};
    }
}

ChargeHealth ChargeAssessor::assess(bool plugged, int percent, std::optional<double> packWatts,
                                    std::optional<double> inputWatts, std::optional<int64_t> adapterWatts,
                                    bool thermallyLimited, bool holdingOnPurpose, bool chargeInhibited,
                                    std::optional<int> chargeLimit) {
    using K = ChargeHealth::Kind;
    if (!plugged) return ChargeHealth::of(K::unplugged);
    const bool adapter = adapterWatts && *adapterWatts >= 1;
    if (chargeInhibited && chargeLimit && *chargeLimit < percent && adapter && packWatts && *packWatts <= -0.5)
        return ChargeHealth::aboveLimit(*chargeLimit, std::fabs(*packWatts));
    if (!inputWatts || !packWatts) return ChargeHealth::of(K::unknown);
    const double in = *inputWatts, pack = *packWatts;
    const int rated = adapterWatts ? int(*adapterWatts) : 0;
    if (!(in > 0) && pack > -0.5) return ChargeHealth::of(K::unknown);
    if (percent >= 99 && std::fabs(pack) < 2) return ChargeHealth::of(K::full);
    if (std::fabs(pack) < 0.5) {
        if (holdingOnPurpose || percent >= 80) return ChargeHealth::of(K::good);
        return ChargeHealth::slow(in, rated, pack);
    }
    if (pack <= -0.5) return ChargeHealth::losing(in, in - pack, std::fabs(pack));
    if (holdingOnPurpose) return ChargeHealth::of(K::good);
    if (adapter && pack < 10 && double(*adapterWatts) / 2 > in) return ChargeHealth::slow(in, rated, pack);
    if (thermallyLimited && pack < 10) return ChargeHealth::slow(in, rated, pack);
    return ChargeHealth::of(K::good);
}

namespace ChargeLimit {
namespace {
std::mutex gMu;
std::optional<std::pair<double, std::optional<int>>> gCache;
} // namespace

std::optional<int> parse(std::string_view text) {
    static constexpr std::string_view key = "chargeSocLimitSoc";
    std::optional<int> lowest;
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        size_t i = at + key.size();
        auto space = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                                       text[i] == '\f' || text[i] == '\v'))
                ++i;
        };
        space();
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        space();
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        const std::optional<int64_t> value = power::decimal(text.substr(start, i - start));
        if (!value || *value < 50 || *value > 100) continue;
        if (!lowest || *value < *lowest) lowest = int(*value);
    }
    return lowest;
}

std::optional<int> current() {
    std::lock_guard hold(gMu);
    const double now = platform::Clock::uptime();
    if (gCache && now - gCache->first < cacheSeconds) return gCache->second;
    const power::ToolAnswer answer = power::runPmset({"-g", "battlimit"});
    if (!answer.started) return std::nullopt;
    const std::optional<int> limit = answer.succeeded ? parse(answer.output) : std::nullopt;
    gCache = std::pair(platform::Clock::uptime(), limit);
    return limit;
}

void forgetForTests() {
    std::lock_guard hold(gMu);
    gCache.reset();
}
} // namespace ChargeLimit

ChargeWarden& ChargeWarden::shared() {
    static ChargeWarden warden;
    return warden;
}

bool ChargeWarden::isEnabled() {
    const auto v = platform::Defaults::standard().get(enabledKey);
    if (!v) return true;
    if (v->isBool()) return v->asBool().value_or(true);
    if (v->isNumber()) return v->doubleOrZero() != 0;
    return true;
}

void ChargeWarden::consider(const ChargeHealth& health, int percent) {
    if (!isEnabled()) return;
    if (!health.isTrouble()) {
        if (posted.isTrouble()) {
            platform::usernotify::Center::current().removeDelivered({noticeId});
            wardenLog("charge warden: cleared, charge recovered at " + std::to_string(percent) + "%");
        }
        consecutiveBad = 0;
        posted = health;
        postedAt.reset();
        percentWhenPosted.reset();
        return;
    }
    ++consecutiveBad;
    if (consecutiveBad < confirmationsNeeded) return;
    const bool same = sameKind(health, posted);
    const double now = platform::Clock::wall();
    if (postedAt && same && now - *postedAt <= restateAfter) return;
    std::string text = health.body(percent);
    if (same && percentWhenPosted && percent < *percentWhenPosted)
        text += chargeText(" Down %d points since this started.", *percentWhenPosted - percent);
    const std::string title = health.headline();
    post(title, text);
    wardenLog("charge warden: posted " + title + " \u2014 " + text);
    if (!same) percentWhenPosted = percent;
    posted = health;
    postedAt = now;
}

void ChargeWarden::post(const std::string& title, const std::string& body) {
    const auto center = platform::usernotify::Center::current();
    if (!askedForPermission) {
        askedForPermission = true;
        using namespace platform::usernotify;
        center.requestAuthorization(kOptionBadge | kOptionAlert | kOptionProvisional,
                                    [](bool granted, std::optional<std::string> error) {
                                        wardenLog(std::string("charge warden: notification permission granted=") +
                                                  (granted ? "true" : "false") +
                                                  (error ? ", error " + *error : std::string()));
                                    });
    }
    center.add(noticeId, title, body, false, category, nullptr);
}

std::string ChargeWarden::reportRow(const std::optional<MacBattery>& reading, std::optional<int> chargeLimit) {
    using K = ChargeHealth::Kind;
    if (!reading)
        return R"([{"title":"No battery found on this Mac","subtitle":"Nothing to measure.","arg":"none"}])";
    const MacBattery& b = *reading;
    const ChargeHealth h =
        ChargeAssessor::assess(b.isPluggedIn, b.percent, b.packWatts, b.inputWatts, b.adapterWatts,
                               b.chargeThermallyLimited, b.notChargingReason.has_value(), b.chargeInhibited(),
                               b.chargeInhibited() ? chargeLimit : std::nullopt);
    const double pack = b.packWatts.value_or(0), in = b.inputWatts.value_or(0);
    const std::string p = std::to_string(b.percent);
    std::string title, subtitle;
    switch (h.kind) {
    case K::slow:
    case K::losing:
    case K::aboveLimit:
        title = p + "%: " + h.headline();
        subtitle = h.body(b.percent);
        break;
    case K::unknown:
        title = p + "%: the charger cannot be read right now";
        subtitle = "Nothing is being reported as healthy or unhealthy.";
        break;
    case K::unplugged:
        title = p + "%: on battery";
        subtitle = chargeText("Drawing %.0fW. Not plugged in.", std::fabs(pack));
        break;
    case K::full:
        title = p + "%: full";
        subtitle = "Holding at the wall.";
        break;
    case K::good:
        if (std::fabs(pack) < 0.5) {
            title = p + "%: holding here on purpose";
            subtitle = chargeText("%.0fW is coming in, which is what the Mac is using. Your charge limit is doing its job.", in);
        } else {
            title = chargeText("%d%%: charging well, %.0fW into the battery", b.percent, pack);
            const std::string adapter = b.adapterWatts ? " (" + std::to_string(*b.adapterWatts) + "W adapter)" : "";
            subtitle = chargeText("%.0fW from the wall%s, %.0fW running the Mac.", in, adapter.c_str(), std::max(in - pack, 0.0));
        }
        break;
    }
    nlohmann::ordered_json row{{"title", title}, {"subtitle", subtitle}, {"arg", "none"}};
    try {
        return nlohmann::ordered_json::array({row}).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception&) {
        return "[]";
    }
}

std::string ChargeWarden::reportRows() {
    const std::optional<MacBattery> reading = BatteryService::readMac();
    std::optional<int> limit;
    if (reading && reading->chargeInhibited()) limit = ChargeLimit::current();
    return reportRow(reading, limit);
}

} // namespace orv
