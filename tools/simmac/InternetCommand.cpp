#include "tools/simmac/InternetCommand.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"

namespace simmac {
namespace {

namespace net = platform::net;
namespace web = platform::net::siminternet;
namespace fs = platform::fs;

int internetFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int internetUsage() {
    std::fputs("usage: simmac internet [canned|off]\n"
               "       simmac internet answer <url> <status> <file> | forget <url>\n"
               "       simmac internet log | fetch <url>\n",
               stderr);
    return 2;
}

int describe() {
    std::printf("internet: %s\n", web::mode() == web::Mode::Off ? "off (every remote request fails)" : "canned");
    std::string error;
    if (!web::seedWeb(false, &error)) return internetFail(error);
    auto hosts = fs::listNames(web::webFolder());
    std::sort(hosts.begin(), hosts.end());
    for (const auto& h : hosts)
        if (fs::isDirectory(fs::join(web::webFolder(), h))) std::printf("  answers for %s\n", h.c_str());
    return 0;
}

int fetch(const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    request.timeout = 20;
    auto result = net::HttpClient::perform(request);
    if (!result.response) return internetFail(result.error);
    std::printf("%ld\n", result.response->status);
    for (const auto& [k, v] : result.response->headers) std::printf("%s: %s\n", k.c_str(), v.c_str());
    std::printf("\n%s", result.response->body.c_str());
    if (!result.response->body.empty() && result.response->body.back() != '\n') std::printf("\n");
    return 0;
}

} // namespace

int internetCommand(std::vector<std::string>& a) {
    if (a.empty()) return describe();
    std::string error;
    if (a.size() == 1 && (a[0] == "canned" || a[0] == "off")) {
        if (!web::setMode(a[0] == "off" ? web::Mode::Off : web::Mode::Canned))
            return internetFail("the setting could not be kept in machine.json");
        // Nobody listening is fine: apps read the mode at their next request.
        (void)platform::DistributedNotificationCenter::defaultCenter().post(web::modeChangedWire, std::nullopt,
                                                                           {{"mode", a[0]}});
        return 0;
    }
    if (a.size() == 4 && a[0] == "answer") {
        char* end = nullptr;
        const long status = std::strtol(a[2].c_str(), &end, 10);
        if (a[2].empty() || *end != 0) return internetFail("a status is a number from 100 to 599");
        return web::script(a[1], status, a[3], &error) ? 0 : internetFail(error);
    }
    if (a.size() == 2 && a[0] == "forget") return web::forget(a[1], &error) ? 0 : internetFail(error);
    if (a.size() == 2 && a[0] == "fetch") return fetch(a[1]);
    if (a.size() == 1 && a[0] == "log") {
        auto text = fs::readOwnFile(web::logPath(), fs::kMaxLogFileBytes);
        if (text.refused()) return internetFail(text.error);
        if (!text.ok()) {
            std::printf("No request was made yet.\n");
            return 0;
        }
        std::fputs(text.bytes.c_str(), stdout);
        return 0;
    }
    return internetUsage();
}

} // namespace simmac
