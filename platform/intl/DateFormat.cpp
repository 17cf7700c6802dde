#include "platform/intl/DateFormat.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <unicode/uloc.h>

#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"

namespace platform::intl {
namespace {

struct DateFormatClose {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
struct CalendarClose {
    void operator()(UCalendar* c) const { ucal_close(c); }
};

using Formatter = std::unique_ptr<UDateFormat, DateFormatClose>;

// Formatters kept for the whole process, idle ones by pattern and style:
// building one costs far more than using one, and one kept per thread
// (every queue's worker) held a copy of each for every thread that ever
// formatted a date. A formatter is used by one thread at a time; the least
// recently used patterns go when more are kept than the bound.
class FormatterPool {
public:
    Formatter take(const std::string& key) {
        std::lock_guard<std::mutex> l(lock_);
        auto it = idle_.find(key);
        if (it == idle_.end() || it->second.formatters.empty()) return nullptr;
        Formatter f = std::move(it->second.formatters.back());
        it->second.formatters.pop_back();
        return f;
    }
    void give(const std::string& key, Formatter f) {
        Formatter dropped; // closed outside the lock
        std::lock_guard<std::mutex> l(lock_);
        Entry& e = idle_[key];
        e.used = ++clock_;
        if (e.formatters.size() < kPerKey) e.formatters.push_back(std::move(f));
        else dropped = std::move(f);
        if (idle_.size() > kKeys) {
            auto oldest = idle_.begin();
            for (auto i = idle_.begin(); i != idle_.end(); ++i)
                if (i->second.used < oldest->second.used) oldest = i;
            idle_.erase(oldest);
        }
    }

private:
    static constexpr size_t kKeys = 64;  // patterns and styles kept
    static constexpr size_t kPerKey = 2; // threads formatting one of them at once
    struct Entry {
        std::vector<Formatter> formatters;
        uint64_t used = 0;
    };
    std::mutex lock_;
    std::map<std::string, Entry> idle_;
    uint64_t clock_ = 0;
};

FormatterPool& pool() {
    static FormatterPool* p = new FormatterPool(); // used from any thread until exit
    return *p;
}

std::string format(UDateFormat* fmt, double wallSeconds) {
    std::u16string out(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = udat_format(fmt, UDate(wallSeconds * 1000.0), reinterpret_cast<UChar*>(out.data()),
                            int32_t(out.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(size_t(n), u'\0');
        status = U_ZERO_ERROR;
        n = udat_format(fmt, UDate(wallSeconds * 1000.0), reinterpret_cast<UChar*>(out.data()),
                        int32_t(out.size()), nullptr, &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(size_t(n));
    return utf8(out);
}

} // namespace

std::string formatDate(double wallSeconds, const std::string& pattern, const DateStyle& style) {
    // A style that follows the process's locale or zone is keyed by the
    // current ones, so a formatter made before they changed is not reused.
    const std::string key = pattern + '\x1f' + (style.locale.empty() ? "~" + std::string(uloc_getDefault()) : style.locale) +
                            '\x1f' + (style.timeZone.empty() ? "~" + defaultTimeZone() : style.timeZone);
    Formatter fmt = pool().take(key);
    if (!fmt) {
        const std::u16string p = utf16(pattern), zone = utf16(style.timeZone);
        UErrorCode status = U_ZERO_ERROR;
        fmt.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, style.locale.empty() ? nullptr : style.locale.c_str(),
                            zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                            int32_t(zone.size()), reinterpret_cast<const UChar*>(p.data()), int32_t(p.size()),
                            &status));
        if (U_FAILURE(status) || !fmt) return {};
    }
    std::string text = format(fmt.get(), wallSeconds);
    pool().give(key, std::move(fmt));
    return text;
}

std::optional<double> addCalendarDays(double wallSeconds, int days, const std::string& timeZone) {
    const std::u16string zone = utf16(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCalendar, CalendarClose> cal(
        ucal_open(zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()), int32_t(zone.size()), "",
                  UCAL_GREGORIAN, &status));
    if (U_FAILURE(status)) return std::nullopt;
    ucal_setMillis(cal.get(), UDate(wallSeconds * 1000.0), &status);
    ucal_add(cal.get(), UCAL_DATE, days, &status);
    const UDate moved = ucal_getMillis(cal.get(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return double(moved) / 1000.0;
}

} // namespace platform::intl
