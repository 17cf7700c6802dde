#include "Orvelline/clock/WorldClock.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"

namespace orv {

bool WorldClock::hasKnownZone() const { return platform::intl::isKnownTimeZone(timezone); }

std::string WorldClock::timeText(double t) const {
    return platform::intl::formatDate(t, "h:mm a", {"", hasKnownZone() ? timezone : std::string()});
}

std::string WorldClock::offsetText(int clockOffset, int referenceOffset) {
    const int d = clockOffset - referenceOffset;
    if (d >= -59 && d <= 59) return "Same time";
    const int m = std::abs(d) / 60;
    std::string amount;
    if (m % 60 != 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d:%02d hours", m / 60, m % 60);
        amount = buf;
    } else {
        amount = std::to_string(m / 60) + " hour" + (m == 60 ? "" : "s");
    }
    return amount + (d > 59 ? " ahead" : " behind");
}

std::string WorldClock::offsetText(double t, const std::string& referenceZone) const {
    const auto clock = platform::intl::zoneOffset(timezone, t);
    if (!clock) return {};
    const auto reference =
        platform::intl::zoneOffset(referenceZone.empty() ? platform::intl::defaultTimeZone() : referenceZone, t);
    return offsetText(clock->fromGMT, reference ? reference->fromGMT : 0);
}

namespace WorldClocks {

const std::vector<WorldClock>& recoveredDefault() {
    static const auto* list = new std::vector<WorldClock>{
        {"Brooklyn", "America/New_York", "\U0001F1FA\U0001F1F8"}, {"London", "Europe/London", "\U0001F1EC\U0001F1E7"},
        {"Cheyenne", "America/Denver", "\U0001F1FA\U0001F1F8"},   {"Paris", "Europe/Paris", "\U0001F1EB\U0001F1F7"},
        {"Athens", "Europe/Athens", "\U0001F1EC\U0001F1F7"},      {"Tokyo", "Asia/Tokyo", "\U0001F1EF\U0001F1F5"},
    };
    return *list;
}

std::vector<WorldClock> load() {
    const auto stored = platform::Defaults::standard().getArray(defaultsKey);
    if (!stored) return recoveredDefault();
    std::vector<WorldClock> out;
    for (const platform::Value& entry : *stored) {
        const platform::ValueDict* d = entry.asDictionary();
        if (!d) return recoveredDefault();
        for (const auto& [key, value] : *d)
            if (!value.asString()) return recoveredDefault(); // only dictionaries of strings
        const platform::Value* city = entry.find("city");
        const platform::Value* zone = entry.find("timezone");
        if (!city || !zone) continue;
        const platform::Value* flag = entry.find("flag");
        out.push_back({*city->asString(), *zone->asString(), flag ? *flag->asString() : std::string()});
    }
    return out.empty() ? recoveredDefault() : out;
}

void save(const std::vector<WorldClock>& clocks) {
    platform::ValueArray list;
    for (const auto& c : clocks) {
        // Each value made in its place: an initializer list would copy
        // temporaries that the optimizer cannot see are set.
        platform::ValueDict entry;
        entry.try_emplace("city", c.city);
        entry.try_emplace("timezone", c.timezone);
        entry.try_emplace("flag", c.flag);
        list.emplace_back(std::move(entry));
    }
    (void)platform::Defaults::standard().set(defaultsKey, platform::Value(std::move(list)));
}

} // namespace WorldClocks

namespace WorldClockCatalog {

const std::vector<WorldClock>& all() {
    static const auto* list = [] {
        auto* out = new std::vector<WorldClock>(WorldClocks::recoveredDefault());
        const std::vector<WorldClock> more = {
            {"Los Angeles", "America/Los_Angeles", "\U0001F1FA\U0001F1F8"},
            {"New York", "America/New_York", "\U0001F1FA\U0001F1F8"},
            {"Chicago", "America/Chicago", "\U0001F1FA\U0001F1F8"},
            {"Mexico City", "America/Mexico_City", "\U0001F1F2\U0001F1FD"},
            {"S\u00E3o Paulo", "America/Sao_Paulo", "\U0001F1E7\U0001F1F7"},
            {"Lisbon", "Europe/Lisbon", "\U0001F1F5\U0001F1F9"},
            {"Madrid", "Europe/Madrid", "\U0001F1EA\U0001F1F8"},
            {"Rome", "Europe/Rome", "\U0001F1EE\U0001F1F9"},
            {"Istanbul", "Europe/Istanbul", "\U0001F1F9\U0001F1F7"},
            {"Dubai", "Asia/Dubai", "\U0001F1E6\U0001F1EA"},
            {"Mumbai", "Asia/Kolkata", "\U0001F1EE\U0001F1F3"},
            {"Singapore", "Asia/Singapore", "\U0001F1F8\U0001F1EC"},
            {"Hong Kong", "Asia/Hong_Kong", "\U0001F1ED\U0001F1F0"},
            {"Sydney", "Australia/Sydney", "\U0001F1E6\U0001F1FA"},
        };
        out->insert(out->end(), more.begin(), more.end());
        return out;
    }();
    return *list;
}

const WorldClock* find(const std::string& city) {
    for (const auto& c : all())
        if (c.city == city) return &c;
    return nullptr;
}

} // namespace WorldClockCatalog
} // namespace orv
