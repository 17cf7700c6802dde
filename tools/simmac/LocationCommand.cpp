#include "tools/simmac/LocationCommand.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"

namespace simmac {
namespace {

namespace loc = platform::location;

int locationUsage() {
    std::fputs("usage: simmac location [services on|off | fix <lat> <lon> | fail <code> | prompt rule|silent\n"
               "         | status restricted|when-in-use|normal <client> | geocode <text> | reverse <lat> <lon>]\n",
               stderr);
    return 2;
}

int locationRefusal(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

std::optional<double> degrees(const std::string& text, double limit) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !(std::fabs(v) <= limit)) return std::nullopt;
    return v;
}

std::string field(const std::optional<std::string>& v) { return v.value_or("-"); }

void printPlacemark(const loc::Placemark& p) {
    std::printf("%s  %.4f, %.4f  %s, %s, %s (%s)  %s\n", field(p.locality).c_str(),
                p.coordinate ? p.coordinate->latitude : 0.0, p.coordinate ? p.coordinate->longitude : 0.0,
                field(p.administrativeArea).c_str(), field(p.isoCountryCode).c_str(), field(p.country).c_str(),
                field(p.subAdministrativeArea).c_str(), field(p.timeZone).c_str());
}

int show() {
    const loc::Overview o = loc::overview();
    std::printf("Location Services: %s\n", o.servicesEnabled ? "on" : "off");
    std::printf("the app (com.zentrova.orvelline): %s\n",
                loc::statusName(int(loc::authorizationStatusOf("com.zentrova.orvelline"))).c_str());
    for (const auto& [client, status] : o.statusOverrides) std::printf("  %s: %s\n", client.c_str(), status.c_str());
    std::printf("prompts: %s\n", o.promptSilent ? "silent (requests raise none)"
                                                 : ("answered by the prompt rule (" + platform::privacy::promptRule() + ")").c_str());
    if (o.position) std::printf("position: %.4f, %.4f\n", o.position->latitude, o.position->longitude);
    else std::printf("position: none\n");
    std::printf("calls:\n");
    for (const auto& c : o.calls)
        std::printf("  %.3f  pid %d  %s  %s\n", c.time, c.pid, c.client.c_str(), c.call.c_str());
    return 0;
}

bool onOff(const std::string& s) { return s == "on" || s == "off"; }

} // namespace

int locationCommand(std::vector<std::string>& a) {
    if (a.empty()) return show();
    const std::string verb = a[0];
    a.erase(a.begin());
    if (verb == "services" && a.size() == 1 && onOff(a[0]))
        return loc::setServicesEnabled(a[0] == "on") ? 0 : locationRefusal(loc::lastProblem());
    if (verb == "fix" && a.size() == 2) {
        const auto lat = degrees(a[0], 90), lon = degrees(a[1], 180);
        if (!lat || !lon) return locationRefusal("a fix is a latitude (-90 to 90) and a longitude (-180 to 180)");
        return loc::setPosition({*lat, *lon}) ? 0 : locationRefusal(loc::lastProblem());
    }
    if (verb == "fail" && a.size() == 1) {
        char* end = nullptr;
        const long code = std::strtol(a[0].c_str(), &end, 10);
        if (a[0].empty() || *end || code < -100000 || code > 100000) return locationRefusal("a failure code is a whole number");
        return loc::failWith(int(code)) ? 0 : locationRefusal(loc::lastProblem());
    }
    if (verb == "prompt" && a.size() == 1 && (a[0] == "rule" || a[0] == "silent"))
        return loc::setPromptSilent(a[0] == "silent") ? 0 : locationRefusal(loc::lastProblem());
    if (verb == "status" && a.size() == 2) {
        if (a[0] != "restricted" && a[0] != "when-in-use" && a[0] != "normal") return locationUsage();
        return loc::setStatusOverride(a[1], a[0]) ? 0 : locationRefusal(loc::lastProblem());
    }
    if (verb == "geocode" && !a.empty()) {
        std::string text;
        for (const auto& w : a) text += (text.empty() ? "" : " ") + w;
        const auto found = loc::forwardAnswer(text);
        if (found.empty()) return locationRefusal("the geocoder knows no place called " + text);
        for (const auto& p : found) printPlacemark(p);
        return 0;
    }
    if (verb == "reverse" && a.size() == 2) {
        const auto lat = degrees(a[0], 90), lon = degrees(a[1], 180);
        if (!lat || !lon) return locationRefusal("a position is a latitude (-90 to 90) and a longitude (-180 to 180)");
        const auto found = loc::reverseAnswer({*lat, *lon});
        if (!found) return locationRefusal("the geocoder knows no place within 25 km");
        printPlacemark(*found);
        return 0;
    }
    return locationUsage();
}

} // namespace simmac
