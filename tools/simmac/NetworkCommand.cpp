#include "tools/simmac/NetworkCommand.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/wifi/Network.hpp"

namespace simmac {
namespace {

namespace net = platform::network;

int netUsage() {
    std::fputs("usage: simmac network\n"
               "       simmac network interface <bsd> <type> [<display name>] [--speed <bits/s>] [--baud <bits/s>]\n"
               "       simmac network interface <bsd> remove\n"
               "       simmac network rate <bsd> <down> <up>          bytes per second\n"
               "       simmac network counters <bsd> <received> <sent>  bytes, 32 bits (0 to 4294967295)\n"
               "       simmac network route <bsd>|none [--router <address>] [--ipv6]\n"
               "       simmac network address <bsd> <ipv4> <mask>\n"
               "       simmac network address <bsd> remove <ipv4>\n",
               stderr);
    return 2;
}

int netKept(bool ok) {
    if (ok) return 0;
    std::fprintf(stderr, "simmac: %s\n",
                 net::lastProblem().empty() ? "the change was refused" : net::lastProblem().c_str());
    return 1;
}

std::optional<double> amount(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

} // namespace

int networkCommand(std::vector<std::string>& a) {
    if (a.empty()) {
        const auto list = net::interfaces();
        if (!list) {
            std::fprintf(stderr, "simmac: the interface table cannot be read\n");
            return 1;
        }
        for (const auto& i : *list) {
            std::printf("%s  %s \"%s\"  rate down %.0f up %.0f B/s  counters received %u sent %u\n", i.name.c_str(),
                        i.type.c_str(), i.displayName.c_str(), i.downRate, i.upRate, i.received, i.sent);
            std::printf("    link speed %llu baud %llu bit/s  record received %llu sent %llu\n",
                        (unsigned long long)i.linkSpeed, (unsigned long long)i.baud,
                        (unsigned long long)i.received64, (unsigned long long)i.sent64);
            for (const auto& address : net::ipv4Addresses(i.name))
                std::printf("    inet %s netmask %s\n", address.address.c_str(), address.mask.c_str());
        }
        for (auto [family, global] : {std::pair{"IPv4", net::ipv4Global()}, std::pair{"IPv6", net::ipv6Global()}}) {
            if (global && global->primaryInterface)
                std::printf("%s primary %s router %s\n", family, global->primaryInterface->c_str(),
                            global->router.value_or("(none)").c_str());
            else std::printf("%s primary (none)\n", family);
        }
        return 0;
    }
    if (a[0] == "route" && a.size() >= 2) {
        std::optional<std::string> router;
        bool v6 = false;
        for (size_t k = 2; k < a.size(); ++k) {
            if (a[k] == "--ipv6") v6 = true;
            else if (a[k] == "--router" && k + 1 < a.size()) router = a[++k];
            else return netUsage();
        }
        if (a[1] == "none" && router) return netUsage();
        const auto bsd = a[1] == "none" ? std::nullopt : std::optional(a[1]);
        return netKept(v6 ? net::setPrimaryIPv6(bsd, router) : net::setPrimary(bsd, router));
    }
    if (a[0] == "address" && a.size() == 4)
        return netKept(a[2] == "remove" ? net::removeAddress(a[1], a[3]) : net::addAddress(a[1], a[2], a[3]));
    if (a[0] == "interface" && a.size() == 3 && a[2] == "remove") return netKept(net::removeInterface(a[1]));
    if (a[0] == "interface" && a.size() >= 3) {
        std::optional<std::string> display;
        std::optional<uint64_t> speed, baud;
        for (size_t k = 3; k < a.size(); ++k) {
            if ((a[k] == "--speed" || a[k] == "--baud") && k + 1 < a.size()) {
                const auto bits = amount(a[k + 1]);
                if (!bits || *bits != std::floor(*bits) || *bits > 1e18) return netUsage();
                (a[k] == "--speed" ? speed : baud) = uint64_t(*bits);
                ++k;
            } else if (k == 3) {
                display = a[k];
            } else {
                return netUsage();
            }
        }
        if (!net::setInterface(a[1], a[2], display)) return netKept(false);
        return speed || baud ? netKept(net::setSpeeds(a[1], speed, baud)) : 0;
    }
    if ((a[0] == "rate" || a[0] == "counters") && a.size() == 4) {
        const auto first = amount(a[2]), second = amount(a[3]);
        if (!first || !second) return netUsage();
        if (a[0] == "rate") return netKept(net::setRate(a[1], *first, *second));
        if (*first != std::floor(*first) || *second != std::floor(*second)) return netUsage();
        if (*first > 4294967295.0 || *second > 4294967295.0) {
            std::fprintf(stderr, "simmac: a counter is 32 bits wide: 0 to 4294967295\n");
            return 1;
        }
        return netKept(net::setCounters(a[1], uint64_t(*first), uint64_t(*second)));
    }
    return netUsage();
}

} // namespace simmac
