#include "tools/simmac/HostCommand.hpp"

#include <charconv>
#include <cstdio>

#include "platform/fs/Fs.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/windowserver/LoginRecords.hpp"

namespace simmac {
namespace {

namespace hf = platform::host;

int hostUsage() {
    std::fputs("usage: simmac host\n"
               "       simmac host marketing-name <text>|none|default   (\\0 in the text stands for a NUL)\n"
               "       simmac host model <identifier>|none|default\n"
               "       simmac host perflevels none|default\n"
               "       simmac host platform-uuid <UUID>|new\n"
               "       simmac host account-uuid <UUID>|new|none\n",
               stderr);
    return 2;
}

int hostKept(bool ok) {
    if (ok) return 0;
    const std::string why = platform::simstate::machineFileProblem();
    std::fprintf(stderr, "simmac: %s\n", why.empty() ? "the change was refused" : why.c_str());
    return 1;
}

// The name as typed, each "\0" a NUL character (a shell argument cannot hold one).
std::string withNuls(const std::string& typed) {
    std::string out;
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == '\\' && i + 1 < typed.size() && typed[i + 1] == '0') {
            out += '\0';
            ++i;
        } else {
            out += typed[i];
        }
    }
    return out;
}

// The name with its NULs shown as "\0", in quotes.
std::string shown(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out + "\"";
}

} // namespace

int hostCommand(std::vector<std::string>& a) {
    if (a.empty()) {
        const auto name = hf::deviceTreeProductName();
        std::printf("marketing name  %s\n", name ? shown(*name).c_str() : "(none)");
        for (const auto& key : hf::sysctlNames()) {
            const auto v = hf::sysctlString(key);
            std::printf("%s  %s\n", key.c_str(), v ? v->c_str() : "(none)");
        }
        std::printf("physical memory  %llu bytes\n", static_cast<unsigned long long>(hf::physicalMemory()));
        std::printf("platform UUID  %s\n", platform::simstate::platformUUID().c_str());
        const auto account = platform::host::accountUUID();
        std::printf("account uuid  %s\n", account ? account->c_str() : "(none)");
        return 0;
    }
    if (a.size() != 2 || a[1].empty()) return hostUsage();
    const bool none = a[1] == "none", back = a[1] == "default";
    if (a[0] == "marketing-name") {
        if (back) return hostKept(hf::resetHostFact("marketing-name"));
        return hostKept(hf::setMarketingName(none ? std::nullopt : std::optional(withNuls(a[1]))));
    }
    if (a[0] == "model") {
        if (back) return hostKept(hf::resetHostFact("hw.model"));
        return hostKept(hf::setSysctl("hw.model", none ? std::nullopt : std::optional(a[1])));
    }
    if (a[0] == "platform-uuid") {
        const std::string uuid = a[1] == "new" ? platform::host::newUUID() : a[1];
        if (!platform::host::isUUID(uuid)) return hostUsage();
        if (!platform::simstate::setPlatformUUID(uuid)) return hostKept(false);
        std::printf("platform UUID  %s\n", platform::simstate::platformUUID().c_str());
        return 0;
    }
    if (a[0] == "account-uuid") {
        std::optional<std::string> uuid;
        if (a[1] == "new") uuid = platform::host::newUUID();
        else if (!none) uuid = a[1];
        if (uuid && !platform::host::isUUID(*uuid)) {
            std::fprintf(stderr, "simmac: %s is no UUID (8-4-4-4-12 hexadecimal digits)\n", a[1].c_str());
            return 2;
        }
        // The account's login records file is named by it.
        return hostKept(platform::simstate::setAccountUUID(uuid) && platform::login::writeDatabase());
    }
    if (a[0] == "perflevels" && (none || back)) {
        bool ok = true;
        for (const char* key : {"hw.perflevel0.physicalcpu", "hw.perflevel1.physicalcpu"})
            ok = (back ? hf::resetHostFact(key) : hf::setSysctl(key, std::nullopt)) && ok;
        return hostKept(ok);
    }
    return hostUsage();
}

int ombrelCommand(std::vector<std::string>& a) {
    long long n = 0;
    const bool number = a.size() == 2 && !a[1].empty() &&
                        std::from_chars(a[1].data(), a[1].data() + a[1].size(), n).ptr == a[1].data() + a[1].size();
    if (a.size() != 2 || a[0] != "viewers" || !number) {
        std::fputs("usage: simmac ombrel viewers <n>\n", stderr);
        return 2;
    }
    const std::string folder = platform::fs::home() + "/Library/Application Support/OmbrelDesktop";
    const std::string path = folder + "/viewer-presence.json";
    char text[128];
    std::snprintf(text, sizeof text, "{\"viewers\": %lld, \"updated_unix\": %.3f}\n", n, platform::Clock::wall());
    if (!platform::fs::isDirectory(folder)) (void)platform::fs::makeDirs(folder, 0700);
    const auto written = platform::fs::writeSafe(path, text);
    if (!written) {
        std::fprintf(stderr, "simmac: could not write %s (%s)\n", path.c_str(), written.error.c_str());
        return 1;
    }
    return 0;
}

int consoleCommand(std::vector<std::string>& a) {
    namespace ux = platform::utmpx;
    if (a.empty()) {
        const auto status = ux::consoleStatus();
        if (!status) std::puts("console: none");
        else std::printf("console: owner %u, changed %lld\n", unsigned(status->owner), (long long)status->changeTime);
        return 0;
    }
    uint32_t uid = 0;
    const bool number = a.size() == 2 &&
                        std::from_chars(a[1].data(), a[1].data() + a[1].size(), uid).ptr == a[1].data() + a[1].size();
    if (a.size() != 2 || a[0] != "owner" || (!number && a[1] != "none" && a[1] != "default")) {
        std::fputs("usage: simmac console [owner <uid>|none|default]\n", stderr);
        return 2;
    }
    if (a[1] == "default") return hostKept(ux::resetConsoleOwner());
    return hostKept(ux::setConsoleOwner(number ? std::optional<uid_t>(uid_t(uid)) : std::nullopt));
}

} // namespace simmac
