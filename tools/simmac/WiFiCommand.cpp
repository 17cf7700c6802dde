#include "tools/simmac/WiFiCommand.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/WiFi.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {
namespace {

namespace wf = platform::wifi;
using Args = std::vector<std::string>;

int wifiUsage() {
    std::fputs("usage: simmac wifi\n"
               "       simmac wifi network <name>|none | interface on|off | power on|off\n"
               "       simmac wifi signal <dBm> | noise <dBm> | rate <Mb/s> | phy <0-7>\n"
               "       simmac wifi channel <band 0-3> <number> [<width 0-4>] | channel none\n"
               "       simmac wifi security <0-15>|unknown|none\n"
               "       simmac wifi known add|remove <name> | known add <name> --password <text>\n"
               "       simmac wifi join <name> [<band 0-3>] ok|<code> [--delay <s>] | join clear\n"
               "       simmac wifi power refuse <text>|accept | power stays-off on|off\n"
               "       simmac wifi scan add <name> <dBm> <band 0-3> [--channel <n>] [--open|--enterprise] [--password "
               "<text>]\n"
               "       simmac wifi scan remove <name> [<band>] | scan clear | scan delay <seconds> | scan fail on|off\n"
               "       simmac wifi scans\n"
               "       simmac wifi hotspot [none|silent|on | list|dictionary | empty]\n"
               "       simmac wifi hotspot phone <id> <name> [--battery <n>] [--signal <n>] [--network <type>]\n"
               "       simmac wifi hotspot phone remove <id>\n"
               "       simmac wifi hotspot answer <id> <name> <password> [--delay <s>] [--appears-after <s>]\n"
               "       simmac wifi hotspot answer <id> nothing\n",
               stderr);
    return 2;
}

int wifiFail(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

std::optional<long> wholeNumber(const std::string& s) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end) return std::nullopt;
    return v;
}

const char* bandText(int band) {
    switch (band) {
    case 1: return "2.4 GHz";
    case 2: return "5 GHz";
    case 3: return "6 GHz";
    default: return "no band";
    }
}

bool change(const std::function<void(wf::Interface&)>& f) { return wf::changeInterface(f); }

int show() {
    const auto i = wf::machineInterface();
    if (!i) {
        std::printf("no Wi-Fi interface\n");
        return 0;
    }
    std::printf("%s power %s network %s\n", i->name.c_str(), i->powerOn ? "on" : "off",
                i->ssid ? ("\"" + *i->ssid + "\" (apps see it with the Location grant)").c_str() : "none");
    std::string channel = "none";
    if (i->channel) {
        static const char* const widths[] = {"no width", "20 MHz", "40 MHz", "80 MHz", "160 MHz"};
        channel = std::string(bandText(i->channel->band)) + " " + std::to_string(i->channel->number) + ", " +
                  widths[std::clamp(i->channel->width, 0, 4)];
    }
    std::string security = "none";
    if (i->security) security = *i->security == wf::kSecurityUnknown ? "unknown" : std::to_string(*i->security);
    std::printf("signal %d dBm, noise %d dBm, rate %g Mb/s, channel %s, phy %d, security %s\n", i->rssi, i->noise,
                i->txRate, channel.c_str(), i->phy, security.c_str());
    std::printf("known networks:");
    if (i->knownNetworks.empty()) std::printf(" none");
    for (const auto& n : i->knownNetworks)
        std::printf(" \"%s\"%s", n.c_str(), i->profilePasswords.contains(n) ? " (keeps a password)" : "");
    std::printf("\n");
    for (const auto& j : i->joinScripts)
        std::printf("joining \"%s\"%s%s%s: %s after %g s\n", j.ssid.c_str(), j.band ? " on " : "",
                    j.band ? bandText(*j.band) : "", j.password ? " with a given password" : "",
                    j.code ? ("fails " + std::to_string(*j.code)).c_str() : "joins", j.delay);
    if (i->powerRefusal) std::printf("power changes are refused: %s\n", i->powerRefusal->c_str());
    if (i->staysOff) std::printf("switched off, Wi-Fi does not come back on\n");
    return 0;
}

// `join <name> [<band>] ok|<code> [--delay <s>]`, `join clear`.
int joinCommand(const Args& a) {
    if (a.size() == 2 && a[1] == "clear") return change([](wf::Interface& i) { i.joinScripts.clear(); }) ? 0 : -1;
    Args rest(a.begin() + 1, a.end());
    wf::JoinScript j;
    for (size_t k = 0; k + 1 < rest.size(); ++k)
        if (rest[k] == "--delay") {
            char* end = nullptr;
            j.delay = std::strtod(rest[k + 1].c_str(), &end);
            if (rest[k + 1].empty() || *end || !std::isfinite(j.delay) || j.delay < 0 || j.delay > 3600)
                return wifiFail("join: expected a delay in seconds from 0 to 3600");
            rest.erase(rest.begin() + long(k), rest.begin() + long(k) + 2);
            break;
        }
    if (rest.size() != 2 && rest.size() != 3) return wifiUsage();
    if (rest[0].empty()) return wifiFail("join: expected a network name");
    j.ssid = rest[0];
    if (rest.size() == 3) {
        const auto band = wholeNumber(rest[1]);
        if (!band || *band < 0 || *band > 3) return wifiFail("join: expected a band from 0 to 3");
        j.band = int(*band);
    }
    const std::string& outcome = rest.back();
    if (outcome != "ok") {
        const auto code = wholeNumber(outcome);
        if (!code || *code == 0 || *code < -100000 || *code > 100000)
            return wifiFail("join: expected ok or an error code such as -3924");
        j.code = int(*code);
    }
    return change([&](wf::Interface& i) {
        std::erase_if(i.joinScripts,
                      [&](const wf::JoinScript& x) { return x.ssid == j.ssid && x.band == j.band && !x.password; });
        i.joinScripts.insert(i.joinScripts.begin(), j);
    })
               ? 0
               : -1;
}

int listScans() {
    const auto i = wf::machineInterface();
    if (!i) {
        std::printf("no Wi-Fi interface\n");
        return 0;
    }
    const wf::ScanScript& s = i->scanScript;
    std::printf("scans asked: %d; a scan takes %g s%s\n", s.asked, s.delay, s.fail ? " and fails" : "");
    for (const auto& seen : s.sightings) {
        const wf::ScannedNetwork& n = seen.network;
        std::string security = n.supportsSecurity(0) ? "open" : "secured";
        for (int t : {7, 8, 9, 10, 12})
            if (n.supportsSecurity(t)) security = "enterprise";
        std::printf("\"%s\" %d dBm, %s%s, %s%s%s\n", n.ssid.value_or("").c_str(), n.rssi,
                    n.channel ? bandText(n.channel->band) : "no channel",
                    n.channel ? (" channel " + std::to_string(n.channel->number)).c_str() : "", security.c_str(),
                    seen.password ? ", takes a password" : "",
                    seen.seenAt(platform::Clock::wall()) ? "" : ", not yet in range");
    }
    return 0;
}

// The usual channel of a band, for sightings scripted without one.
int channelOfBand(int band) { return band == 1 ? 6 : band == 2 ? 36 : 37; }

int scanCommand(Args& a) {
    const std::string what = a.size() >= 2 ? a[1] : "";
    if (what == "add" && a.size() >= 5) {
        const auto rssi = wholeNumber(a[3]);
        const auto band = wholeNumber(a[4]);
        if (a[2].empty()) return wifiFail("scan add: expected a network name");
        if (!rssi || *rssi > -1 || *rssi < -127) return wifiFail("scan add: expected dBm from -127 to -1");
        if (!band || *band < 0 || *band > 3) return wifiFail("scan add: expected a band from 0 to 3");
        wf::ScanScript::Sighting seen;
        seen.network.ssid = a[2];
        seen.network.rssi = static_cast<int>(*rssi);
        if (*band > 0) seen.network.channel = wf::Channel{static_cast<int>(*band), channelOfBand(int(*band)), 1};
        seen.network.securityTypes = {4};
        for (size_t k = 5; k < a.size(); ++k) {
            if (a[k] == "--open") seen.network.securityTypes = {0};
            else if (a[k] == "--enterprise") seen.network.securityTypes = {9};
            else if (a[k] == "--channel" && k + 1 < a.size() && seen.network.channel) {
                const auto n = wholeNumber(a[++k]);
                if (!n || *n < 1 || *n > 233) return wifiFail("scan add: expected a channel number from 1 to 233");
                seen.network.channel->number = static_cast<int>(*n);
            } else if (a[k] == "--password" && k + 1 < a.size()) {
                seen.password = a[++k];
            } else {
                return wifiUsage();
            }
        }
        return change([&](wf::Interface& i) { i.scanScript.sightings.push_back(seen); }) ? 0 : -1;
    }
    if (what == "remove" && (a.size() == 3 || a.size() == 4)) {
        std::optional<long> band;
        if (a.size() == 4 && !(band = wholeNumber(a[3]))) return wifiFail("scan remove: expected a band from 0 to 3");
        bool found = false;
        const bool ok = change([&](wf::Interface& i) {
            auto& list = i.scanScript.sightings;
            const auto gone = std::remove_if(list.begin(), list.end(), [&](const wf::ScanScript::Sighting& s) {
                const int b = s.network.channel ? s.network.channel->band : 0;
                return s.network.ssid == a[2] && (!band || b == *band);
            });
            found = gone != list.end();
            list.erase(gone, list.end());
        });
        if (ok && !found) return wifiFail("scan remove: no sighting of \"" + a[2] + "\"");
        return ok ? 0 : -1;
    }
    if (what == "clear" && a.size() == 2)
        return change([](wf::Interface& i) { i.scanScript.sightings.clear(); }) ? 0 : -1;
    if (what == "delay" && a.size() == 3) {
        char* end = nullptr;
        const double d = std::strtod(a[2].c_str(), &end);
        if (a[2].empty() || *end || !std::isfinite(d) || d < 0 || d > 3600)
            return wifiFail("scan delay: expected seconds from 0 to 3600");
        return change([&](wf::Interface& i) { i.scanScript.delay = d; }) ? 0 : -1;
    }
    if (what == "fail" && a.size() == 3 && (a[2] == "on" || a[2] == "off"))
        return change([&](wf::Interface& i) { i.scanScript.fail = a[2] == "on"; }) ? 0 : -1;
    return wifiUsage();
}

std::optional<double> seconds(const std::string& s) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !std::isfinite(d) || d < 0 || d > 3600) return std::nullopt;
    return d;
}

// Instant Hotspot's phones as the Mac's private session browses them.
int showHotspot() {
    const wf::HotspotScript s = wf::hotspotScript();
    static const char* const modes[] = {"none (the class is missing)", "silent (answers no selector)", "on"};
    std::printf("Instant Hotspot: %s, reports as a %s\n", modes[int(s.mode)], s.asList ? "list" : "dictionary");
    if (s.phones.empty()) std::printf("no phones\n");
    for (const auto& p : s.phones) {
        std::printf("%s \"%s\"", p.id.c_str(), p.name.c_str());
        if (p.battery) std::printf(" battery %d%%", *p.battery);
        if (p.signal) std::printf(" signal %d", *p.signal);
        if (p.network) std::printf(" network %s", p.network->c_str());
        const auto a = s.answers.find(p.id);
        if (a == s.answers.end() || !a->second.ssid) std::printf(", answers nothing");
        else
            std::printf(", answers \"%s\" after %g s, seen %g s later", a->second.ssid->c_str(), a->second.delay,
                        a->second.appearsAfter);
        std::printf("\n");
    }
    return 0;
}

int hotspotCommand(const Args& a) {
    if (a.size() == 1) return showHotspot();
    const std::string& what = a[1];
    using Mode = wf::HotspotScript::Mode;
    auto set = [](const std::function<void(wf::HotspotScript&)>& f) {
        return wf::changeHotspot(f) ? 0 : wifiFail(wf::lastProblem());
    };
    if (a.size() == 2 && (what == "none" || what == "silent" || what == "on"))
        return set([&](wf::HotspotScript& s) { s.mode = what == "none" ? Mode::None : what == "silent" ? Mode::Silent : Mode::On; });
    if (a.size() == 2 && (what == "list" || what == "dictionary"))
        return set([&](wf::HotspotScript& s) { s.asList = what == "list"; });
    if (a.size() == 2 && what == "empty") return wf::sendEmptyHotspotReport() ? 0 : wifiFail(wf::lastProblem());
    if (what == "phone" && a.size() == 4 && a[2] == "remove") {
        bool found = false;
        const int rc = set([&](wf::HotspotScript& s) {
            const auto gone = std::remove_if(s.phones.begin(), s.phones.end(),
                                             [&](const wf::HotspotPhone& p) { return p.id == a[3]; });
            found = gone != s.phones.end();
            s.phones.erase(gone, s.phones.end());
        });
        if (rc == 0 && !found) return wifiFail("hotspot phone remove: no phone " + a[3]);
        return rc;
    }
    if (what == "phone" && a.size() >= 4) {
        if (a[2].empty() || a[3].empty()) return wifiFail("hotspot phone: expected an id and a name");
        wf::HotspotPhone phone{a[2], a[3], {}, {}, {}};
        for (size_t k = 4; k < a.size(); ++k) {
            if (k + 1 >= a.size()) return wifiUsage();
            const std::string& key = a[k];
            const std::string& value = a[++k];
            const auto n = wholeNumber(value);
            if (key == "--battery") {
                if (!n || *n < 0 || *n > 100) return wifiFail("hotspot phone: expected a battery from 0 to 100");
                phone.battery = int(*n);
            } else if (key == "--signal") {
                if (!n || *n < 0 || *n > 4) return wifiFail("hotspot phone: expected a signal from 0 to 4 bars");
                phone.signal = int(*n);
            } else if (key == "--network" && !value.empty()) {
                phone.network = value;
            } else {
                return wifiUsage();
            }
        }
        return set([&](wf::HotspotScript& s) {
            for (auto& p : s.phones)
                if (p.id == phone.id) {
                    p = phone;
                    return;
                }
            s.phones.push_back(phone);
        });
    }
    if (what == "answer" && a.size() == 4 && a[3] == "nothing")
        return set([&](wf::HotspotScript& s) { s.answers[a[2]] = wf::HotspotAnswer{}; });
    if (what == "answer" && a.size() >= 5) {
        wf::HotspotAnswer answer{a[3], a[4]};
        for (size_t k = 5; k < a.size(); ++k) {
            if (k + 1 >= a.size()) return wifiUsage();
            const std::string& key = a[k];
            const auto d = seconds(a[++k]);
            if (!d) return wifiFail("hotspot answer: expected seconds from 0 to 3600");
            if (key == "--delay") answer.delay = *d;
            else if (key == "--appears-after") answer.appearsAfter = *d;
            else return wifiUsage();
        }
        return set([&](wf::HotspotScript& s) { s.answers[a[2]] = answer; });
    }
    return wifiUsage();
}

} // namespace

int wifiCommand(Args& a) {
    if (a.empty()) return show();
    const std::string& what = a[0];
    if (what == "scans" && a.size() == 1) return listScans();
    if (what == "hotspot") return hotspotCommand(a);
    if (what == "join" || what == "scan") {
        const int rc = what == "join" ? joinCommand(a) : scanCommand(a);
        if (rc >= 0) return rc;
        return wifiFail(wf::lastProblem().empty() ? "the Mac has no Wi-Fi interface" : wf::lastProblem());
    }
    std::optional<long> n = a.size() >= 2 ? wholeNumber(a[1]) : std::nullopt;
    bool ok = false;
    if (a.size() == 2 && what == "network") {
        ok = wf::setNetwork(a[1] == "none" ? std::nullopt : std::optional(a[1]));
    } else if (a.size() == 2 && what == "interface" && (a[1] == "on" || a[1] == "off")) {
        ok = wf::setInterfacePresent(a[1] == "on");
    } else if (a.size() == 2 && what == "power" && (a[1] == "on" || a[1] == "off")) {
        ok = wf::setPower(a[1] == "on");
    } else if (what == "power" && a.size() == 3 && a[1] == "refuse" && !a[2].empty()) {
        ok = change([&](wf::Interface& i) { i.powerRefusal = a[2]; });
    } else if (what == "power" && a.size() == 2 && a[1] == "accept") {
        ok = change([](wf::Interface& i) { i.powerRefusal.reset(); });
    } else if (what == "power" && a.size() == 3 && a[1] == "stays-off" && (a[2] == "on" || a[2] == "off")) {
        ok = change([&](wf::Interface& i) { i.staysOff = a[2] == "on"; });
    } else if (a.size() == 2 && (what == "signal" || what == "noise")) {
        if (!n || *n > 0 || *n < -127) return wifiFail(what + ": expected dBm from -127 to 0");
        ok = change([&](wf::Interface& i) {
            (what == "signal" ? i.rssi : i.noise) = static_cast<int>(*n);
            if (what != "signal" || !i.ssid) return;
            // The access point the Mac is on is seen at the same strength by scans.
            for (auto& seen : i.scanScript.sightings)
                if (seen.network.ssid == i.ssid && seen.network.channel == i.channel) seen.network.rssi = i.rssi;
        });
    } else if (a.size() == 2 && what == "rate") {
        char* end = nullptr;
        const double r = std::strtod(a[1].c_str(), &end);
        if (a[1].empty() || *end || !std::isfinite(r) || r < 0 || r > 100000)
            return wifiFail("rate: expected Mb/s from 0 to 100000");
        ok = change([&](wf::Interface& i) { i.txRate = r; });
    } else if (a.size() == 2 && what == "phy") {
        if (!n || *n < 0 || *n > 7) return wifiFail("phy: expected 0 to 7");
        ok = change([&](wf::Interface& i) { i.phy = static_cast<int>(*n); });
    } else if (a.size() == 2 && what == "channel" && a[1] == "none") {
        ok = change([](wf::Interface& i) { i.channel.reset(); });
    } else if ((a.size() == 3 || a.size() == 4) && what == "channel") {
        const auto number = wholeNumber(a[2]);
        const auto width = a.size() == 4 ? wholeNumber(a[3]) : std::optional<long>(0);
        if (!n || *n < 0 || *n > 3) return wifiFail("channel: expected a band from 0 to 3");
        if (!number || *number < 1 || *number > 233) return wifiFail("channel: expected a channel number from 1 to 233");
        if (!width || *width < 0 || *width > 4) return wifiFail("channel: expected a width from 0 to 4");
        ok = change([&](wf::Interface& i) {
            i.channel = wf::Channel{static_cast<int>(*n), static_cast<int>(*number), static_cast<int>(*width)};
        });
    } else if (a.size() == 2 && what == "security") {
        std::optional<int> value;
        if (a[1] == "unknown") value = wf::kSecurityUnknown;
        else if (a[1] != "none") {
            if (!n || *n < 0 || *n > 15) return wifiFail("security: expected 0 to 15, unknown or none");
            value = static_cast<int>(*n);
        }
        ok = change([&](wf::Interface& i) { i.security = value; });
    } else if ((a.size() == 3 || (a.size() == 5 && a[1] == "add" && a[3] == "--password")) && what == "known" &&
               (a[1] == "add" || a[1] == "remove")) {
        if (a[2].empty()) return wifiFail("known: expected a network name");
        if (a.size() == 5 && a[4].empty()) return wifiFail("known: expected a password");
        const bool add = a[1] == "add";
        ok = change([&](wf::Interface& i) {
            auto& k = i.knownNetworks;
            k.erase(std::remove(k.begin(), k.end(), a[2]), k.end());
            i.profilePasswords.erase(a[2]);
            if (add) k.push_back(a[2]);
            if (a.size() == 5) i.profilePasswords[a[2]] = a[4];
        });
    } else {
        return wifiUsage();
    }
    return ok ? 0 : wifiFail(wf::lastProblem().empty() ? "the Mac has no Wi-Fi interface" : wf::lastProblem());
}

int controlCenterCommand(Args& a) {
    if (a.size() != 2 || (a[0] != "show" && a[0] != "hide") || a[1].empty()) {
        std::fputs("usage: simmac controlcenter show|hide <module>   (WiFi, Bluetooth, Sound, ...)\n", stderr);
        return 2;
    }
    using platform::defaults::Host;
    namespace prefs = platform::Preferences;
    constexpr const char* domain = "com.apple.controlcenter";
    const auto old = prefs::copyValue(a[1], domain, Host::Current);
    // Bit 2 shows the item on the bar, bit 8 hides it; no other bit changes.
    int64_t bits = old && old->asInteger() ? *old->asInteger() : 2;
    bits = a[0] == "show" ? (bits & ~int64_t(8)) | 2 : (bits & ~int64_t(2)) | 8;
    if (!prefs::setValue(a[1], platform::Value::numberInt(bits), domain, Host::Current) ||
        !prefs::synchronize(domain, Host::Current))
        return wifiFail("the Control Center preference could not be written");
    // The switch goes through Control Center itself, so it holds the new
    // value too; it reads its items afresh when it restarts.
    auto& server = platform::ws::WindowServer::shared();
    const auto state = server.state();
    for (const auto& it : state->items)
        if (it.module == a[1]) (void)server.setItemVisible(it.serial, a[0] == "show");
    (void)server.restartControlCenter();
    return 0;
}

} // namespace simmac
