#include "Orvelline/permissions/SurvivalCore.hpp"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/host/Machine.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/windowserver/LoginRecords.hpp"

namespace orv::QVSurvivalCore {

std::mutex& utmpxLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

double settleWindow(std::optional<double> sinceLogin, double uptime, double update, double login,
                    double loginWindow) {
    const double elapsed = std::min(sinceLogin.value_or(0), uptime);
    return elapsed < loginWindow ? std::max(update, login) : update;
}

std::string fixedString(const char* bytes, size_t size) {
    const void* nul = std::memchr(bytes, 0, size);
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - bytes) : size;
    return platform::intl::repairUtf8(std::string_view(bytes, length));
}

std::optional<double> utmpxConsoleLogin(const std::string& user) {
    namespace ux = platform::utmpx;
    std::lock_guard lock(utmpxLock());
    ux::setutxent();
    std::optional<int64_t> newest;
    while (const ux::Record* r = ux::getutxent()) {
        if (r->ut_type != ux::kUserProcess) continue;
        if (fixedString(r->ut_line) != "console" || fixedString(r->ut_user) != user) continue;
        newest = std::max(newest.value_or(r->tv_sec), r->tv_sec);
    }
    ux::endutxent();
    if (!newest) return std::nullopt;
    return double(*newest);
}

std::optional<double> consoleLoginDate(const std::string& user) {
    if (auto login = utmpxConsoleLogin(user)) return login;
    const auto console = platform::utmpx::consoleStatus();
    if (!console || console->owner != ::getuid()) return std::nullopt;
    return double(console->changeTime);
}

std::optional<double> consoleLoginDate() { return consoleLoginDate(platform::host::userShortName()); }

std::optional<double> secondsSinceLogin(double now) {
    const auto login = consoleLoginDate();
    if (!login) return std::nullopt;
    return std::max(0.0, now - *login);
}

} // namespace orv::QVSurvivalCore
