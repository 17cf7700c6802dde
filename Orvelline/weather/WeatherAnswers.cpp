#include "Orvelline/weather/WeatherAnswers.hpp"

#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>

#include "Orvelline/weather/WeatherKitService.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::WeatherAnswers {
namespace {

const json* field(const json& j, const char* k) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(k);
    return it == j.end() ? nullptr : &*it;
}

const json* object(const json& j, const char* k) {
    const json* f = field(j, k);
    return f && f->is_object() ? f : nullptr;
}

std::optional<std::string> text(const json& j, const char* k) {
    const json* f = field(j, k);
    return f && f->is_string() ? std::optional(f->get<std::string>()) : std::nullopt;
}

std::optional<double> number(const json& j, const char* k) {
    const json* f = field(j, k);
    if (!f || !f->is_number()) return std::nullopt;
    const double d = f->get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

bool fitsInt(double d) {
    return d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max());
}

std::optional<int> rounded(std::optional<double> d) {
    if (!d || !fitsInt(std::round(*d))) return std::nullopt;
    return roundHalfAway(*d);
}

std::optional<int> integer(const json& j, const char* k) {
    const auto d = number(j, k);
    if (!d || std::floor(*d) != *d || !fitsInt(*d)) return std::nullopt;
    return int(*d);
}

std::optional<bool> boolean(const json& j, const char* k) {
    const json* f = field(j, k);
    return f && f->is_boolean() ? std::optional(f->get<bool>()) : std::nullopt;
}

// A list whose every element is an object; absent otherwise.
const json* objects(const json& j, const char* k) {
    const json* f = field(j, k);
    if (!f || !f->is_array()) return nullptr;
    for (const json& e : *f)
        if (!e.is_object()) return nullptr;
    return f;
}

// The field's "value" as an integer, else a number rounded.
std::optional<int> measured(const json& j, const char* k) {
    const json* o = object(j, k);
    if (!o) return std::nullopt;
    if (const auto i = integer(*o, "value")) return i;
    return rounded(number(*o, "value"));
}

std::optional<int> fahrenheit(std::optional<double> celsius) {
    return celsius ? rounded(*celsius * 9 / 5 + 32) : std::nullopt;
}

std::optional<int> dewpoint(const json& period) {
    const json* o = object(period, "dewpoint");
    if (!o) return std::nullopt;
    const auto v = number(*o, "value");
    if (!v) return std::nullopt;
    const std::string unit = platform::intl::asciiLower(text(*o, "unitCode").value_or(""));
    return unit.find("degf") != std::string::npos ? rounded(*v) : fahrenheit(*v);
}

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// A share from 0 to 100 percent; anything outside is no reading.
std::optional<int> share(std::optional<int> p) { return p && *p >= 0 && *p <= 100 ? p : std::nullopt; }

std::optional<int> percent(const json& j, const char* k) {
    const auto d = number(j, k);
    return d ? share(rounded(*d * 100)) : std::nullopt;
}

// A temperature the air can have, in whole degrees Fahrenheit; anything
// else (a broken sensor, a unit mixed up) is no reading.
constexpr int kColdestF = -150, kHottestF = 150;
std::optional<int> plausibleF(std::optional<int> f) {
    return f && *f >= kColdestF && *f <= kHottestF ? f : std::nullopt;
}

// A period's temperature: a whole number the air can have.
std::optional<int> periodTempF(const json& period) { return plausibleF(integer(period, "temperature")); }

bool digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t k = at; k < at + n; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        out = out * 10 + (s[k] - '0');
    }
    return true;
}


// Walks a text as JSON without building it, noting where each array at
// properties.periods holds more than the kept periods. It accepts only what
// is surely JSON and gives up on anything it is unsure of (a BOM, escaped
// surrogates, deep nesting), leaving the text to the full parser.
class PeriodsScan {
public:
    struct Cut {
        size_t from, to; // the bytes past the last kept period, up to the closing bracket
    };
    explicit PeriodsScan(std::string_view t) : t_(t) {}

    // False: not surely JSON.
    bool run() {
        space();
        if (!value(0, Where::top)) return false;
        space();
        return at_ == t_.size();
    }
    const std::vector<Cut>& cuts() const { return cuts_; }

private:
    enum class Where { top, properties, periods, other };

    std::string_view t_;
    size_t at_ = 0;
    std::vector<Cut> cuts_;

    bool more() const { return at_ < t_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(t_[at_]); }
    void space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    bool eat(char c) {
        if (!more() || t_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool word(std::string_view w) {
        if (t_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool digits() {
        const size_t from = at_;
        while (more() && peek() >= '0' && peek() <= '9') ++at_;
        return at_ > from;
    }
    bool number() {
        (void)eat('-');
        if (eat('0')) {
        } else if (!more() || peek() < '1' || peek() > '9' || !digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (more() && (peek() == 'e' || peek() == 'E')) {
            ++at_;
            if (!eat('+')) (void)eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool continuation(unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        if (!more() || peek() < lo || peek() > hi) return false;
        ++at_;
        return true;
    }
    // One string; `raw` gets its bytes between the quotes.
    bool string(std::string_view* raw = nullptr) {
        if (!eat('"')) return false;
        const size_t from = at_;
        while (more()) {
            const unsigned char c = peek();
            if (c == '"') {
                if (raw) *raw = t_.substr(from, at_ - from);
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                if (!more()) return false;
                const char e = t_[at_++];
                if (e == 'u') {
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        if (!more() || !std::isxdigit(peek())) return false;
                        const char h = t_[at_++];
                        code = code * 16 + unsigned(std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                                 : (h | 0x20) - 'a' + 10);
                    }
                    if (code >= 0xD800 && code <= 0xDFFF) return false; // pairs are the full parser's
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
                continue;
            }
            ++at_;
            if (c < 0x80) continue;
            // UTF-8 as the standard bounds it: no overlong forms, no surrogates, nothing past U+10FFFF.
            bool ok;
            if (c >= 0xC2 && c <= 0xDF) ok = continuation();
            else if (c == 0xE0) ok = continuation(0xA0) && continuation();
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) ok = continuation() && continuation();
            else if (c == 0xED) ok = continuation(0x80, 0x9F) && continuation();
            else if (c == 0xF0) ok = continuation(0x90) && continuation() && continuation();
            else if (c >= 0xF1 && c <= 0xF3) ok = continuation() && continuation() && continuation();
            else if (c == 0xF4) ok = continuation(0x80, 0x8F) && continuation() && continuation();
            else ok = false;
            if (!ok) return false;
        }
        return false;
    }
    bool value(int depth, Where where) {
        if (!more()) return false;
        switch (peek()) {
        case '{': return object(depth + 1, where);
        case '[': return array(depth + 1, where);
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: return number();
        }
    }
    bool object(int depth, Where where) {
        if (depth > platform::jsonio::kMaxJsonDepth) return false;
        ++at_;
        space();
        if (eat('}')) return true;
        for (;;) {
            std::string_view key;
            if (!string(&key)) return false;
            space();
            if (!eat(':')) return false;
            space();
            Where inner = Where::other;
            if (where == Where::top && key == "properties") inner = Where::properties;
            else if (where == Where::properties && key == "periods") inner = Where::periods;
            if (!value(depth, inner)) return false;
            space();
            if (eat('}')) return true;
            if (!eat(',')) return false;
            space();
        }
    }
    bool array(int depth, Where where) {
        if (depth > platform::jsonio::kMaxJsonDepth) return false;
        ++at_;
        space();
        if (eat(']')) return true;
        size_t count = 0, keptEnd = 0;
        bool allObjects = true;
        for (;;) {
            allObjects = allObjects && more() && peek() == '{';
            if (!value(depth, Where::other)) return false;
            if (++count == keptPeriods) keptEnd = at_;
            space();
            if (more() && peek() == ']') {
                // Only a list the readers would take: every period an object.
                if (where == Where::periods && allObjects && count > keptPeriods) cuts_.push_back({keptEnd, at_});
                ++at_;
                return true;
            }
            if (!eat(',')) return false;
            space();
        }
    }
};

} // namespace

json parse(std::string_view text) { return platform::jsonio::parseBounded(text); }

json forecast(std::string_view text) {
    if (text.size() > platform::jsonio::kMaxJsonBytes) return parse(text);
    PeriodsScan scan(text);
    if (!scan.run() || scan.cuts().empty()) return parse(text);
    std::string kept;
    kept.reserve(text.size());
    size_t from = 0;
    for (const auto& cut : scan.cuts()) {
        kept.append(text.substr(from, cut.from - from));
        from = cut.to;
    }
    kept.append(text.substr(from));
    return parse(kept);
}

std::optional<double> internetDate(std::string_view s, bool fraction) {
    int y, mo, d, h, mi, sec;
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    size_t at = 19;
    double frac = 0;
    if (at < s.size() && s[at] == '.') {
        if (!fraction) return std::nullopt;
        double scale = 0.1;
        size_t k = at + 1;
        for (; k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); ++k, scale /= 10)
            frac += (s[k] - '0') * scale;
        if (k == at + 1) return std::nullopt;
        at = k;
    } else if (fraction) {
        return std::nullopt;
    }
    int offset = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh, om;
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offset = (s[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size() || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    const time_t t = timegm(&tm);
    if (tm.tm_mday != d && sec != 60) return std::nullopt; // 31 June and the like
    return double(t) + frac - offset;
}

std::optional<std::string> forecastHourly(const json& points) {
    const json* p = object(points, "properties");
    return p ? text(*p, "forecastHourly") : std::nullopt;
}

std::optional<std::string> observationStations(const json& points) {
    const json* p = object(points, "properties");
    return p ? text(*p, "observationStations") : std::nullopt;
}

std::optional<std::string> timeZone(const json& points) {
    const json* p = object(points, "properties");
    auto zone = p ? text(*p, "timeZone") : std::nullopt;
    if (!zone || zone->size() > 64 || !platform::intl::isKnownTimeZone(*zone)) return std::nullopt;
    return zone;
}

WeatherReading hourly(const json& forecast, double now) {
    const json* p = object(forecast, "properties");
    const json* periods = p ? objects(*p, "periods") : nullptr;
    if (!periods || periods->empty()) throw WeatherFailure::shape("no periods in forecast");
    const json& p0 = periods->front();
    WeatherReading r;
    const auto temp0 = periodTempF(p0);
    if (!temp0) throw WeatherFailure::shape("no usable temperature in the forecast's first period");
    r.tempF = *temp0;
    r.shortForecast = text(p0, "shortForecast").value_or("");
    r.humidity = share(measured(p0, "relativeHumidity"));
    r.dewpointF = plausibleF(dewpoint(p0));
    r.precipChance = share(measured(p0, "probabilityOfPrecipitation"));
    r.windSpeed = text(p0, "windSpeed").value_or("");
    r.windDirection = text(p0, "windDirection").value_or("");
    r.isDaytime = boolean(p0, "isDaytime").value_or(true);
    r.fetchedAt = now;
    for (size_t k = 1; k < periods->size() && k <= 7; ++k) {
        const json& period = (*periods)[k];
        const auto temp = periodTempF(period);
        const auto start = text(period, "startTime");
        const auto hour = start ? internetDate(*start, false) : std::nullopt;
        if (!temp || !hour) continue;
        r.hourly.push_back({*hour, *temp, share(measured(period, "probabilityOfPrecipitation")),
                            text(period, "shortForecast").value_or("")});
    }
    return r;
}

void daily(const json& forecast, WeatherReading& into) {
    const json* p = object(forecast, "properties");
    const json* periods = p ? objects(*p, "periods") : nullptr;
    if (!periods || periods->empty()) return;
    const json& first = periods->front();
    into.dayName = text(first, "name");
    if (const auto s = text(first, "detailedForecast")) {
        std::string t = trimmed(*s);
        if (!t.empty()) into.daySummary = std::move(t);
    }
    into.dayHighF = periodTempF(first);
    into.dayPrecip = share(measured(first, "probabilityOfPrecipitation"));
    into.dayIsDaytime = boolean(first, "isDaytime").value_or(true);
}

std::vector<std::string> stationIds(const json& stations) {
    std::vector<std::string> ids;
    const json* features = objects(stations, "features");
    if (!features) return ids;
    for (size_t k = 0; k < features->size() && k < 3; ++k) {
        const json* p = object((*features)[k], "properties");
        const auto id = p ? text(*p, "stationIdentifier") : std::nullopt;
        // Pasted into a path: letters and digits only.
        if (!id || id->empty() || id->size() > 16) continue;
        bool plain = true;
        for (char c : *id) plain = plain && std::isalnum(static_cast<unsigned char>(c));
        if (plain) ids.push_back(*id);
    }
    return ids;
}

std::optional<WeatherService::Observation> observation(const json& latest, double now) {
    const json* p = object(latest, "properties");
    const json* temperature = p ? object(*p, "temperature") : nullptr;
    const auto celsius = temperature ? number(*temperature, "value") : std::nullopt;
    const auto tempF = plausibleF(fahrenheit(celsius));
    if (!tempF) return std::nullopt;
    const auto stamp = text(*p, "timestamp");
    const auto at = stamp ? internetDate(*stamp, false) : std::nullopt;
    if (at && now - *at > 10800) return std::nullopt;
    WeatherService::Observation o;
    o.tempF = *tempF;
    const json* rh = object(*p, "relativeHumidity");
    o.humidity = rh ? share(rounded(number(*rh, "value"))) : std::nullopt;
    o.text = text(*p, "textDescription").value_or("");
    o.at = at.value_or(now);
    return o;
}

WeatherReading proxy(const json& answer, double now) {
    const json* current = object(answer, "currentWeather");
    const auto tempF = current ? plausibleF(fahrenheit(number(*current, "temperature"))) : std::nullopt;
    if (!tempF) throw WeatherFailure::shape("no currentWeather in the WeatherKit response");
    WeatherReading r;
    r.tempF = *tempF;
    r.shortForecast = WeatherKitService::humanize(text(*current, "conditionCode").value_or(""));
    r.humidity = percent(*current, "humidity");
    r.dewpointF = plausibleF(fahrenheit(number(*current, "dewPoint")));
    if (const auto kmh = number(*current, "windSpeed"))
        if (const auto mph = rounded(*kmh * 0.621371)) r.windSpeed = std::to_string(*mph) + " mph";
    if (const auto deg = number(*current, "windDirection")) r.windDirection = WeatherKitService::compass(*deg);
    r.isDaytime = boolean(*current, "daylight").value_or(true);
    r.fetchedAt = now;
    const json* forecast = object(answer, "forecastHourly");
    const json* hours = forecast ? objects(*forecast, "hours") : nullptr;
    if (!hours) return r;
    if (!hours->empty()) r.precipChance = percent(hours->front(), "precipitationChance");
    for (size_t k = 1; k < hours->size() && k <= 7; ++k) {
        const json& h = (*hours)[k];
        const auto temp = plausibleF(fahrenheit(number(h, "temperature")));
        const auto start = text(h, "forecastStart");
        std::optional<double> at;
        if (start) at = internetDate(*start, true);
        if (start && !at) at = internetDate(*start, false);
        if (!temp || !at) continue;
        r.hourly.push_back({*at, *temp, percent(h, "precipitationChance"),
                            WeatherKitService::humanize(text(h, "conditionCode").value_or(""))});
    }
    return r;
}

} // namespace orv::WeatherAnswers
