#pragma once
// Euro reference rates: a tolerant reader of the central bank's daily rates
// file, cross rates through the euro, a cache of the last good file in the
// user defaults, the fetch and a plain statement of where the numbers come
// from and how old they are. Only the self test calls any of it.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct ECBRates {
    std::string date;                    // yyyy-MM-dd as the file states it
    std::map<std::string, double> rates; // code -> units per euro; "EUR" = 1

    std::vector<std::string> currencies() const; // sorted
    // Whole days from the file's date (midnight UTC) to `now` in the local
    // calendar; nothing when the date does not read.
    std::optional<int> ageInDays(double now) const;
    bool isStale(double now) const; // no age, or more than 4 days
};

namespace ECB {
// The daily file's address.
const std::string& url();
// The daily file is about 2 KB; a longer answer is not a rates file.
inline constexpr size_t maxFileBytes = size_t(64) << 10;
// Nothing for text that holds no date or no rate. Reads each element once,
// so its cost grows with the text's length alone.
std::optional<ECBRates> parse(const std::string& text);
std::optional<double> convert(double amount, const std::string& from, const std::string& to,
                              const std::map<std::string, double>& rates);
} // namespace ECB

namespace RateCache {
inline constexpr const char* dateKey = "toolsFXDate";
inline constexpr const char* ratesKey = "toolsFXRates";
void save(const ECBRates& rates);
std::optional<ECBRates> load();
} // namespace RateCache

namespace RateService {
std::optional<ECBRates> current();
// One fetch of the daily file. A good file replaces the cache and reaches
// `done`; any failure leaves the cache alone and gives nothing. `done` runs
// exactly once, on a background thread.
void refresh(std::function<void(std::optional<ECBRates>)> done);
std::string provenance(const std::optional<ECBRates>& rates, double now);
// Test code only: fetch from another address (a local server).
void setAddressForTests(std::optional<std::string> url);
} // namespace RateService

namespace CurrencySelfTest {
extern const char* const fixture;
int run();
} // namespace CurrencySelfTest

} // namespace orv
