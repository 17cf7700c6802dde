#include "tools/simmac/BluetoothCommand.hpp"
#include "tools/simmac/HardwareReport.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/bluetooth/Bluetooth.hpp"

namespace simmac {
namespace {

namespace bt = platform::bluetooth;
using Args = std::vector<std::string>;

int btUsage() {
    std::fputs("usage: simmac bluetooth\n"
               "       simmac bluetooth power on|off\n"
               "       simmac bluetooth device <name> [connected on|off] [paired on|off] [main|left|right|case "
               "<percent>|none]\n"
               "                              [minor <type>|none] [sources <list>] [address <aa:bb:cc:dd:ee:ff>]\n"
               "                              [charging on|off] [part left|right|none] [category <kind>|none]\n"
               "       simmac bluetooth remove <name>\n"
               "       simmac bluetooth report normal|delay <seconds>|hang|stubborn|exit <code>|empty|garbage|nocontroller\n"
               "       simmac bluetooth authorization restricted|<number>|grants\n",
               stderr);
    return 2;
}

int btFail(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

int kept(bool ok) { return ok ? 0 : btFail(bt::lastProblem().empty() ? "the change was refused" : bt::lastProblem()); }

std::optional<long> number(const std::string& s) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end) return std::nullopt;
    return v;
}

std::string levelText(const std::optional<int>& v) { return v ? std::to_string(*v) + "%" : "-"; }

int list() {
    const bt::State s = bt::state();
    std::printf("controller: %s; system report: %s; authorization: %s\n", s.powered ? "on" : "off",
                bt::reportKindName(s.report.kind),
                s.authorization ? std::to_string(*s.authorization).c_str() : "from the grants");
    for (const bt::Device& d : s.devices) {
        std::string sources;
        for (const auto& src : d.sources) sources += (sources.empty() ? "" : ",") + src;
        std::printf("%s  %s  %s%s  minor %s  main %s left %s right %s case %s  sources %s%s%s%s\n", d.name.c_str(),
                    d.address.c_str(), d.connected ? "connected" : "not connected", d.paired ? ", paired" : "",
                    d.minorType.value_or("-").c_str(), levelText(d.main).c_str(), levelText(d.left).c_str(),
                    levelText(d.right).c_str(), levelText(d.caseLevel).c_str(), sources.empty() ? "none" : sources.c_str(),
                    d.charging ? "  charging" : "", d.part ? ("  " + *d.part + " in case").c_str() : "",
                    d.category ? ("  category " + *d.category).c_str() : "");
    }
    return 0;
}

// A new device's address follows from its name, so scripts may leave it out.
std::string addressFor(const std::string& name) {
    unsigned long h = 5381;
    for (unsigned char c : name) h = h * 33 + c;
    char buf[18];
    std::snprintf(buf, sizeof buf, "02:%02lx:%02lx:%02lx:%02lx:%02lx", (h >> 32) & 0xff, (h >> 24) & 0xff,
                  (h >> 16) & 0xff, (h >> 8) & 0xff, h & 0xff);
    return buf;
}

int device(const Args& a) {
    bt::Device d;
    const bt::State s = bt::state();
    bool found = false;
    for (const bt::Device& old : s.devices)
        if (old.name == a[1]) {
            d = old;
            found = true;
        }
    if (!found) {
        d.name = a[1];
        d.address = addressFor(d.name);
    }
    for (size_t i = 2; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) return btUsage();
        const std::string& key = a[i];
        const std::string& value = a[i + 1];
        const auto onOff = [&](bool& field) {
            if (value != "on" && value != "off") return false;
            field = value == "on";
            return true;
        };
        if (key == "connected" || key == "paired" || key == "charging") {
            if (!onOff(key == "connected" ? d.connected : key == "paired" ? d.paired : d.charging)) return btUsage();
        } else if (key == "part") {
            if (value != "left" && value != "right" && value != "none") return btUsage();
            d.part = value == "none" ? std::nullopt : std::optional<std::string>(value == "left" ? "Left" : "Right");
        } else if (key == "category") {
            d.category = value == "none" ? std::nullopt : std::optional(value);
        } else if (key == "main" || key == "left" || key == "right" || key == "case") {
            std::optional<int>& field = key == "main" ? d.main : key == "left" ? d.left : key == "right" ? d.right : d.caseLevel;
            if (value == "none") {
                field.reset();
                continue;
            }
            const auto p = number(value);
            if (!p || *p < 0 || *p > 100) return btFail("a level is a whole percent from 0 to 100");
            field = int(*p);
        } else if (key == "minor") {
            d.minorType = value == "none" ? std::nullopt : std::optional(value);
        } else if (key == "sources") {
            d.sources.clear();
            size_t start = 0;
            while (start <= value.size() && value != "none") {
                const size_t comma = value.find(',', start);
                const std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!bt::validSource(one)) return btFail("a source is profiler, hid, powersrc or framework");
                d.sources.push_back(one);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (key == "address") {
            if (!bt::validAddress(value)) return btFail("an address is six colon-separated hex pairs");
            d.address = value;
        } else {
            return btUsage();
        }
    }
    return kept(bt::putDevice(d));
}

int report(const Args& a) {
    const auto kind = bt::reportKindNamed(a[1]);
    if (!kind) return btUsage();
    bt::ReportMode mode{*kind};
    const bool takesValue = *kind == bt::ReportMode::Kind::delay || *kind == bt::ReportMode::Kind::exit;
    if (a.size() != (takesValue ? 3u : 2u)) return btUsage();
    if (takesValue) {
        const auto v = number(a[2]);
        if (*kind == bt::ReportMode::Kind::delay) {
            if (!v || *v < 0 || *v > 3600) return btFail("the delay is whole seconds from 0 to 3600");
            mode.seconds = double(*v);
        } else {
            if (!v || *v < 0 || *v > 255) return btFail("the exit code is 0 to 255");
            mode.code = int(*v);
        }
    }
    return kept(bt::setReportMode(mode));
}

} // namespace

int bluetoothCommand(Args& a) {
    if (a.empty()) return list();
    if (a.size() == 2 && a[0] == "power" && (a[1] == "on" || a[1] == "off")) return kept(bt::setPowered(a[1] == "on"));
    if (a.size() >= 2 && a[0] == "device") return device(a);
    if (a.size() == 2 && a[0] == "remove") return bt::removeDevice(a[1]) ? 0 : btFail("no device is called " + a[1]);
    if (a.size() >= 2 && a[0] == "report") return report(a);
    if (a.size() == 2 && a[0] == "authorization") {
        if (a[1] == "grants") return kept(bt::setAuthorization(std::nullopt));
        if (a[1] == "restricted") return kept(bt::setAuthorization(1));
        const auto v = number(a[1]);
        if (!v || *v < -1000000 || *v > 1000000) return btFail("the authorization is restricted, grants or a whole number");
        return kept(bt::setAuthorization(int(*v)));
    }
    return btUsage();
}

int systemProfiler(const Args& args) {
    if (args == Args{"-json", "SPHardwareDataType"} || args == Args{"SPHardwareDataType", "-json"}) {
        std::fputs(hardwareReport().c_str(), stdout);
        return 0;
    }
    if (args != Args{"SPBluetoothDataType", "-json"}) {
        std::fputs("system_profiler: the simulated Mac answers only system_profiler SPBluetoothDataType|SPHardwareDataType -json and SPPowerDataType\n", stderr);
        return 64;
    }
    const bt::ReportMode mode = bt::state().report;
    using K = bt::ReportMode::Kind;
    switch (mode.kind) {
    case K::stubborn: std::signal(SIGTERM, SIG_IGN); [[fallthrough]];
    case K::hang:
        for (;;) ::pause();
    case K::delay: ::sleep(unsigned(mode.seconds)); break;
    case K::exit: return mode.code;
    case K::empty: return 0;
    case K::garbage: std::fputs("SPBluetoothDataType: \xff\xfe not { json\n", stdout); return 0;
    default: break;
    }
    std::fputs(bt::systemReport().c_str(), stdout);
    return 0;
}

} // namespace simmac
