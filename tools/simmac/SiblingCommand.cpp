#include "tools/simmac/SiblingCommand.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"

namespace simmac {
namespace {

constexpr const char* tarrowinBundle = "com.zentrova.tarrowin.calendar.mac";
constexpr const char* ownerKey = "clock.owner";
constexpr const char* ownerChanged = "com.zentrova.clock.ownerChanged";

int siblingFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int posted(const platform::PostResult& r) { return r ? 0 : siblingFail("the notice was not sent: " + r.error); }

std::any valueOf(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && errno == 0 && end && *end == '\0') return int64_t(n);
    return text;
}

} // namespace

int tarrowinCommand(std::vector<std::string>& a) {
    if (a.size() != 2 || a[0] != "owner" || (a[1] != "on" && a[1] != "off")) {
        std::fputs("usage: simmac sibling tarrowin owner on|off\n", stderr);
        return 2;
    }
    platform::defaults::DomainFile file(platform::defaults::domainPath(tarrowinBundle));
    if (!file.write({{ownerKey, platform::Value(a[1] == "on")}})) return siblingFail(file.lastError());
    return posted(platform::DistributedNotificationCenter::defaultCenter().post(ownerChanged, tarrowinBundle));
}

int postCommand(std::vector<std::string>& a) {
    if (a.empty() || a[0].empty() || a[0].rfind("--", 0) == 0) {
        std::fputs("usage: simmac post <name> [--object <o>] [key=value ...]\n", stderr);
        return 2;
    }
    std::optional<std::string> object;
    platform::UserInfo info;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--object" && i + 1 < a.size()) {
            object = a[++i];
            continue;
        }
        const size_t eq = a[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fputs("usage: simmac post <name> [--object <o>] [key=value ...]\n", stderr);
            return 2;
        }
        info[a[i].substr(0, eq)] = valueOf(a[i].substr(eq + 1));
    }
    return posted(platform::DistributedNotificationCenter::defaultCenter().post(a[0], object, info));
}

} // namespace simmac
