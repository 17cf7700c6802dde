#include "Orvelline/panels/Currency.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

namespace {

// yyyy-MM-dd read strictly, as midnight UTC of that day.
std::optional<double> midnightUTC(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(date[i]))) return std::nullopt;
    const int y = std::atoi(date.substr(0, 4).c_str());
    const int m = std::atoi(date.substr(5, 2).c_str());
    const int d = std::atoi(date.substr(8, 2).c_str());
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > mdays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (m <= 2 ? 1 : 0);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;
    return double(days) * 86400.0;
}

std::mutex& addressMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& addressOverride() {
    static std::optional<std::string> url;
    return url;
}

} // namespace

std::vector<std::string> ECBRates::currencies() const {
    std::vector<std::string> out;
    for (const auto& [code, rate] : rates) out.push_back(code); // a std::map: sorted
    return out;
}

std::optional<int> ECBRates::ageInDays(double now) const {
    const auto from = midnightUTC(date);
    if (!from) return std::nullopt;
    // Whole calendar days in the local zone, counted toward zero.
    int n = int((now - *from) / 86400.0);
    auto at = [&](int k) { return platform::intl::addCalendarDays(*from, k).value_or(*from + k * 86400.0); };
    if (now >= *from) {
        while (n > 0 && at(n) > now) --n;
        while (at(n + 1) <= now) ++n;
    } else {
        while (n < 0 && at(n) < now) ++n;
        while (at(n - 1) >= now) --n;
    }
    return n;
}

bool ECBRates::isStale(double now) const {
    const auto age = ageInDays(now);
    return !age || *age > 4;
}

namespace ECB {

const std::string& url() {
    static const std::string address = "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";
    return address;
}

std::optional<ECBRates> parse(const std::string& text) {
    const std::string timeMark = "time='";
    const size_t t = text.find(timeMark);
    if (t == std::string::npos) return std::nullopt;
    const size_t dateStart = t + timeMark.size();
    const size_t dateEnd = text.find('\'', dateStart);
    if (dateEnd == std::string::npos) return std::nullopt;
    ECBRates out;
    out.date = text.substr(dateStart, dateEnd - dateStart);
    if (out.date.size() != 10 || std::count(out.date.begin(), out.date.end(), '-') != 2) return std::nullopt;

    const std::string_view currencyMark = "currency='", rateMark = "rate='";
    const std::string_view all(text);
    size_t cursor = 0;
    while (true) {
        const size_t c = all.find(currencyMark, cursor);
        if (c == std::string_view::npos) break;
        // Everything below is searched within this element only, and the
        // next search starts past it.
        const size_t codeStart = c + currencyMark.size();
        size_t elementEnd = all.find('>', codeStart);
        if (elementEnd == std::string_view::npos) elementEnd = all.size();
        cursor = elementEnd;
        const std::string_view element = all.substr(codeStart, elementEnd - codeStart);
        const size_t codeEnd = element.find('\'');
        if (codeEnd == std::string_view::npos) continue;
        const std::string code(element.substr(0, codeEnd));
        if (code.size() != 3 ||
            !std::all_of(code.begin(), code.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
            continue;
        // A currency without a rate of its own is skipped rather than given
        // the next element's rate.
        const size_t r = element.find(rateMark, codeEnd);
        if (r == std::string_view::npos) continue;
        const size_t valueStart = r + rateMark.size();
        const size_t valueEnd = element.find('\'', valueStart);
        if (valueEnd == std::string_view::npos) continue;
        const std::string value(element.substr(valueStart, valueEnd - valueStart));
        char* end = nullptr;
        const double rate = value.empty() ? 0 : std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(rate) || !(rate > 0)) continue;
        std::string upper = code;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        out.rates[upper] = rate;
    }
    if (out.rates.empty()) return std::nullopt;
    out.rates["EUR"] = 1;
    return out;
}

std::optional<double> convert(double amount, const std::string& from, const std::string& to,
                              const std::map<std::string, double>& rates) {
    auto upper = [](std::string s) {
        for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    const auto a = rates.find(upper(from));
    const auto b = rates.find(upper(to));
    if (a == rates.end() || b == rates.end() || !(a->second > 0) || !(b->second > 0)) return std::nullopt;
    return amount / a->second * b->second;
}

} // namespace ECB

namespace RateCache {

void save(const ECBRates& rates) {
    platform::ValueDict dict;
    for (const auto& [code, rate] : rates.rates) dict[code] = platform::Value(rate);
    platform::Defaults::standard().setMany({{dateKey, platform::Value(rates.date)},
                                            {ratesKey, platform::Value(std::move(dict))}});
}

std::optional<ECBRates> load() {
    auto& d = platform::Defaults::standard();
    auto date = d.getString(dateKey);
    auto dict = d.getDictionary(ratesKey);
    if (!date || !dict || dict->empty()) return std::nullopt;
    ECBRates out;
    out.date = *date;
    for (const auto& [code, value] : *dict) {
        auto v = value.asDouble();
        if (!v) return std::nullopt;
        out.rates[code] = *v;
    }
    if (!out.rates.count("EUR")) return std::nullopt;
    return out;
}

} // namespace RateCache

namespace RateService {

std::optional<ECBRates> current() { return RateCache::load(); }

void setAddressForTests(std::optional<std::string> url) {
    std::lock_guard lock(addressMutex());
    addressOverride() = std::move(url);
}

void refresh(std::function<void(std::optional<ECBRates>)> done) {
    platform::net::HttpRequest request;
    {
        std::lock_guard lock(addressMutex());
        request.url = addressOverride().value_or(ECB::url());
    }
    request.timeout = 10;
    request.maxBodyBytes = ECB::maxFileBytes;
    platform::net::HttpClient::send(std::move(request), [done = std::move(done)](platform::net::HttpResult result) {
        std::optional<ECBRates> rates;
        if (result.response && result.response->status == 200 && !result.response->body.empty() &&
            platform::intl::isValidUtf8(result.response->body))
            rates = ECB::parse(result.response->body);
        if (rates) RateCache::save(*rates);
        if (done) done(std::move(rates));
    });
}

std::string provenance(const std::optional<ECBRates>& rates, double now) {
    if (!rates) return "No rates yet: connect once to load them";
    std::string line = "European Central Bank reference rates, " + rates->date;
    const auto age = rates->ageInDays(now);
    if (!age || *age >= 5) line += " (out of date)";
    return line;
}

} // namespace RateService

namespace CurrencySelfTest {

const char* const fixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
    "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
    "<gesmes:subject>Reference rates</gesmes:subject><gesmes:Sender><gesmes:name>European Central Bank"
    "</gesmes:name></gesmes:Sender>\n"
    "<Cube><Cube time='2026-08-04'>\n"
    "<Cube currency='USD' rate='1.1515'/>\n"
    "<Cube currency='JPY' rate='170.28'/>\n"
    "<Cube currency='GBP' rate='0.86538'/>\n"
    "<Cube currency='CHF' rate='0.9342'/>\n"
    "</Cube></Cube>\n"
    "</gesmes:Envelope>";

int run() {
    const auto parsed = ECB::parse(fixture);
    if (!parsed) {
        std::printf("FAIL parser returned nil on the real-shaped fixture\ncurrency-selftest: 1 FAILURE(S)\n");
        std::fflush(stdout);
        return 1;
    }
    int failures = 0;
    auto check = [&](const std::string& name, bool ok) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", name.c_str());
        if (!ok) ++failures;
    };
    auto near = [](std::optional<double> v, double want) { return v && std::fabs(*v - want) < 1e-6; };
    auto rate = [&](const char* code) -> std::optional<double> {
        auto it = parsed->rates.find(code);
        return it == parsed->rates.end() ? std::nullopt : std::optional<double>(it->second);
    };
    const auto& r = parsed->rates;
    const double feed = *midnightUTC("2026-08-04");

    check("parses the feed's own date", parsed->date == "2026-08-04");
    check("parses USD", near(rate("USD"), 1.1515));
    check("parses JPY", near(rate("JPY"), 170.28));
    check("parses all four quoted currencies plus EUR", r.size() == 5);
    check("EUR is present even though the feed never lists it", near(rate("EUR"), 1));
    check("inert-control guard: the fixture really does omit EUR",
          std::string(fixture).find("currency='EUR'") == std::string::npos);
    check("1 EUR is 1.1515 USD", near(ECB::convert(1, "EUR", "USD", r), 1.1515));
    check("1.1515 USD is 1 EUR", near(ECB::convert(1.1515, "USD", "EUR", r), 1));
    check("100 USD to JPY crosses via EUR", near(ECB::convert(100, "USD", "JPY", r), 14787.66825879288));
    const auto jpy = ECB::convert(100, "USD", "JPY", r);
    check("round-trip USD to JPY and back is lossless", jpy && near(ECB::convert(*jpy, "JPY", "USD", r), 100));
    check("a currency to itself is identity", near(ECB::convert(42, "GBP", "GBP", r), 42));
    check("lowercase codes are accepted", near(ECB::convert(1, "eur", "usd", r), 1.1515));
    check("negative control: unknown source currency yields nil, never the input", !ECB::convert(1, "XYZ", "USD", r));
    check("negative control: unknown target currency yields nil", !ECB::convert(1, "USD", "XYZ", r));
    const auto oneToOne = ECB::convert(1, "USD", "JPY", r);
    check("negative control: two different currencies do NOT convert 1:1", !oneToOne || std::fabs(*oneToOne - 1) >= 0.01);
    check("negative control: empty input yields nil", !ECB::parse(""));
    check("negative control: HTML error page yields nil",
          !ECB::parse("<html><body>503 Service Unavailable</body></html>"));
    check("negative control: a dated envelope with no rates yields nil", !ECB::parse("<Cube time='2026-08-04'></Cube>"));
    check("negative control: rates with no date yield nil", !ECB::parse("<Cube currency='USD' rate='1.15'/>"));
    check("negative control: a non-date in the time attribute is rejected",
          !ECB::parse("<Cube time='soon'><Cube currency='USD' rate='1.15'/></Cube>"));
    const auto sameDay = parsed->ageInDays(feed);
    check("same-day rates are not stale", sameDay && *sameDay < 5);
    const auto weekend = parsed->ageInDays(feed + 259200);
    check("a 3-day-old file (long weekend) is NOT flagged stale", weekend && *weekend < 5);
    check("a 6-day-old file IS flagged stale", parsed->isStale(feed + 518400));
    ECBRates broken{"not-a-date", {{"EUR", 1}}};
    check("negative control: an unparseable date reports stale, never fresh", broken.isStale(platform::Clock::wall()));
    check("age is NOT MEASURED (nil) on an unparseable date, never 0", !broken.ageInDays(platform::Clock::wall()));
    const std::string fresh = RateService::provenance(parsed, feed);
    check("provenance names the source and the feed's own date",
          fresh.find("European Central Bank") != std::string::npos && fresh.find("2026-08-04") != std::string::npos);
    check("provenance says plainly when the data is old",
          RateService::provenance(parsed, feed + 777600).find("out of date") != std::string::npos);
    check("negative control: fresh rates are NOT labelled out of date", fresh.find("out of date") == std::string::npos);
    check("no rates at all is stated, not blank",
          RateService::provenance(std::nullopt, feed).find("No rates yet") != std::string::npos);

    if (failures == 0) std::printf("currency-selftest: ALL PASS\n");
    else std::printf("currency-selftest: %d FAILURE(S)\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace CurrencySelfTest

} // namespace orv
