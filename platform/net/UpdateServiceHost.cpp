#include "platform/net/UpdateServiceHost.hpp"

#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/runloop/ThreadSleep.hpp"

namespace platform::net::siminternet {

namespace {

constexpr size_t kLargestServedArchive = size_t(512) << 20;
constexpr double kLongestArchiveDelay = 3600;

bool plainServiceName(const std::string& s) {
    if (s.empty() || s[0] == '.' || s.size() > 200) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

bool serviceNameEndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string stoppedTransfer(const HttpRequest& request) {
    return "The transfer from " + request.url + " was stopped: the app is quitting.";
}

HttpResult serviceNotFound() {
    HttpResponse r;
    r.status = 404;
    r.headers = {{"Content-Type", "text/plain"}};
    r.body = "Not Found\n";
    return {std::move(r), {}};
}

} // namespace

std::string updateServiceFolder() { return serviceFolder(kUpdateServiceHost); }

double updateServiceDelay() {
    const std::string folder = updateServiceFolder();
    if (folder.empty()) return 0;
    auto text = fs::readOwnFile(fs::join(folder, "delay"), 64);
    if (!text.ok()) return 0;
    const double v = std::strtod(text.bytes.c_str(), nullptr);
    return v > 0 && v <= kLongestArchiveDelay ? v : 0;
}

bool setUpdateServiceDelay(double seconds) {
    const std::string folder = updateServiceFolder();
    if (folder.empty() || !(seconds >= 0 && seconds <= kLongestArchiveDelay)) return false;
    return bool(fs::writeOwnFile(fs::join(folder, "delay"), std::to_string(seconds)));
}

HttpResult updateServiceAnswer(const HttpRequest& request, const Url& url) {
    if (request.method != "GET" && request.method != "HEAD") return serviceNotFound();
    const std::string& path = url.path;
    const size_t slash = path.find('/', 1);
    if (path.empty() || path[0] != '/' || slash == std::string::npos) return serviceNotFound();
    const std::string key = path.substr(1, slash - 1), file = path.substr(slash + 1);
    if (!plainServiceName(key) || !plainServiceName(file) || !(serviceNameEndsWith(file, ".json") || serviceNameEndsWith(file, ".zip"))) return serviceNotFound();
    const std::string folder = updateServiceFolder();
    if (folder.empty()) return {std::nullopt, "Could not reach " + request.url + ": the update service is down"};
    const std::string where = fs::join(fs::join(folder, key), file);
    if (!fs::isRegularFile(where)) return serviceNotFound();
    if (serviceNameEndsWith(file, ".zip")) {
        const double delay = updateServiceDelay();
        const double timeout = request.timeout > 0 ? request.timeout : 60;
        // A held answer ends with the process: the end asked for cuts it short.
        if (delay >= timeout) {
            if (!sleepThread(timeout)) return {std::nullopt, stoppedTransfer(request)};
            return {std::nullopt, "Could not reach " + request.url + ": Operation timed out"};
        }
        if (delay > 0 && !sleepThread(delay)) return {std::nullopt, stoppedTransfer(request)};
    }
    auto bytes = fs::readOwnFile(where, serviceNameEndsWith(file, ".zip") ? kLargestServedArchive : fs::kMaxStateFileBytes);
    if (!bytes.ok()) return {std::nullopt, "Could not reach " + request.url + ": the update service cannot read " + file};
    HttpResponse r;
    r.status = 200;
    r.headers = {{"Content-Type", serviceNameEndsWith(file, ".zip") ? "application/zip" : "application/json"}};
    r.body = std::move(bytes.bytes);
    return {std::move(r), {}};
}

} // namespace platform::net::siminternet
