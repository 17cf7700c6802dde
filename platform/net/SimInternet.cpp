#include "platform/net/SimInternet.hpp"

#include "platform/net/BuiltInHosts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::net::siminternet {

// The embedded web, assembled from fixtures/simmac/web by the build.
struct EmbeddedWebFile {
    std::string_view path; // "<host>/<file>"
    std::string_view bytes;
};
std::vector<EmbeddedWebFile> embeddedWeb();

namespace {

using jsonio::json;

constexpr const char* kRoutesFile = "routes.json";
constexpr double kLongestDelay = 600;

struct Route {
    std::string method = "GET";
    std::string path;  // without the query
    std::string query; // items the request must carry
    long status = 200;
    HttpHeaders headers;
    std::string body;  // a file of the host's folder; empty for none
    double seconds = 0;
    // A canned answer's times move with the clock: the anchor lands on the
    // current hour's start, or `minutesAgo` minutes before now.
    std::optional<double> moveAnchor;
    std::optional<double> minutesAgo;
};

bool digitsAt(std::string_view s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int numberAt(std::string_view s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// An ISO 8601 time with seconds and a zone ("2026-12-15T10:00:00-05:00" or
// "...Z") at `at`: its instant, its zone offset in seconds and its length.
struct IsoTime {
    double instant;
    int offset;
    size_t length;
};

std::optional<IsoTime> isoTimeAt(std::string_view s, size_t at) {
    if (!digitsAt(s, at, 4) || s.size() < at + 20 || s[at + 4] != '-' || !digitsAt(s, at + 5, 2) ||
        s[at + 7] != '-' || !digitsAt(s, at + 8, 2) || s[at + 10] != 'T' || !digitsAt(s, at + 11, 2) ||
        s[at + 13] != ':' || !digitsAt(s, at + 14, 2) || s[at + 16] != ':' || !digitsAt(s, at + 17, 2))
        return std::nullopt;
    int offset = 0;
    size_t length = 20;
    if (s[at + 19] == 'Z') {
    } else if ((s[at + 19] == '+' || s[at + 19] == '-') && digitsAt(s, at + 20, 2) && s.size() > at + 22 &&
               s[at + 22] == ':' && digitsAt(s, at + 23, 2)) {
        offset = (numberAt(s, at + 20, 2) * 3600 + numberAt(s, at + 23, 2) * 60) * (s[at + 19] == '-' ? -1 : 1);
        length = 25;
    } else {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = numberAt(s, at, 4) - 1900;
    tm.tm_mon = numberAt(s, at + 5, 2) - 1;
    tm.tm_mday = numberAt(s, at + 8, 2);
    tm.tm_hour = numberAt(s, at + 11, 2);
    tm.tm_min = numberAt(s, at + 14, 2);
    tm.tm_sec = numberAt(s, at + 17, 2);
    return IsoTime{double(timegm(&tm)) - offset, offset, length};
}

// Every zoned ISO time in `body` moved by `delta` seconds, each in its own zone.
std::string movedTimes(std::string_view body, double delta) {
    std::string out;
    out.reserve(body.size());
    size_t at = 0;
    while (at < body.size()) {
        const auto t = (body[at] >= '0' && body[at] <= '9') ? isoTimeAt(body, at) : std::nullopt;
        if (!t) {
            out += body[at++];
            continue;
        }
        const std::time_t local = std::time_t(std::llround(t->instant + delta)) + t->offset;
        std::tm tm{};
        gmtime_r(&local, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
        out += stamp;
        out += body.substr(at + 19, t->length - 19); // the zone as it was written
        at += t->length;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> queryItems(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at <= query.size() && !query.empty()) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        const std::string item = query.substr(at, amp - at);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            out.emplace_back(item.substr(0, eq), eq == std::string::npos ? std::string() : item.substr(eq + 1));
        }
        at = amp + 1;
    }
    return out;
}

bool carriesAll(const std::string& requestQuery, const std::string& routeQuery) {
    const auto have = queryItems(requestQuery);
    for (const auto& want : queryItems(routeQuery)) {
        bool found = false;
        for (const auto& h : have) found = found || h == want;
        if (!found) return false;
    }
    return true;
}

// A file name inside a host's folder: no way out of it.
bool insideFolder(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = slash + 1;
    }
    return true;
}

bool usableHost(const std::string& host) {
    return !host.empty() && host != "." && host != ".." && host.find('/') == std::string::npos &&
           host.find('\0') == std::string::npos;
}

Result<std::vector<Route>> readRoutes(const std::string& folder) {
    using R = Result<std::vector<Route>>;
    const std::string path = fs::join(folder, kRoutesFile);
    auto text = fs::readOwnFile(path);
    if (text.refused()) return R::failure(text.error);
    if (!text.ok()) return R::success({});
    return jsonio::readJson<std::vector<Route>>(text.bytes, [](const json& root) {
        std::vector<Route> routes;
        jsonio::JsonIn(root, "").each("routes", [&](const jsonio::JsonIn& in) {
            Route r;
            r.method = in.str("method", "GET");
            const std::string target = in.reqStr("path");
            if (target.empty() || target.front() != '/') in.failAt(in.path("path"), "expected a path beginning with /");
            const size_t q = target.find('?');
            r.path = target.substr(0, q);
            if (q != std::string::npos) r.query = target.substr(q + 1);
            r.status = long(in.integer("status", 200, 100, 599));
            if (in.has("headers")) {
                const auto h = in.obj("headers");
                for (auto& [k, v] : h.self().items()) {
                    if (!v.is_string()) in.failAt(h.path(k.c_str()), "expected a string");
                    r.headers.emplace_back(k, v.get<std::string>());
                }
            }
            r.body = in.str("body", "");
            if (!r.body.empty() && !insideFolder(r.body)) in.failAt(in.path("body"), "expected a file inside the host's folder");
            r.seconds = in.range("seconds", 0, 0, kLongestDelay);
            if (in.has("moveTimes")) {
                const auto move = in.obj("moveTimes");
                const std::string anchor = move.reqStr("anchor");
                const auto t = isoTimeAt(anchor, 0);
                if (!t || t->length != anchor.size())
                    in.failAt(move.path("anchor"), "expected a time like 2026-12-15T15:00:00+00:00");
                else
                    r.moveAnchor = t->instant;
                if (move.has("minutesAgo")) r.minutesAgo = move.range("minutesAgo", 20, 0, 24 * 60);
            }
            routes.push_back(std::move(r));
        });
        return routes;
    });
}

HttpResult failed(const HttpRequest& request, const std::string& why, const std::string& logged) {
    (void)fs::appendLogLine(logPath(), request.method + " " + request.url + " " + logged);
    return {std::nullopt, "Could not reach " + request.url + ": " + why};
}

std::string contentTypeFor(const std::string& file) {
    auto ends = [&](const char* ext) {
        const std::string e = ext;
        return file.size() >= e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".json")) return "application/json";
    if (ends(".xml")) return "text/xml";
    if (ends(".txt")) return "text/plain";
    if (ends(".html")) return "text/html";
    return "application/octet-stream";
}

std::string scriptedName(const std::string& target) {
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (unsigned char c : target) h = (h ^ c) * 1099511628211ULL;
    char buf[40];
    std::snprintf(buf, sizeof buf, "scripted-%016llx", static_cast<unsigned long long>(h));
    return buf;
}

json routesTree(const std::string& folder, std::string* error) {
    const std::string path = fs::join(folder, kRoutesFile);
    auto text = fs::readOwnFile(path);
    if (text.refused()) {
        if (error) *error = text.error;
        return nullptr;
    }
    if (!text.ok()) return json{{"routes", json::array()}};
    auto parsed = jsonio::parseJson(text.bytes);
    if (!parsed || !parsed.value->is_object() || !(*parsed.value)["routes"].is_array()) {
        if (error) *error = path + " does not hold a list of routes; it is left as it is";
        return nullptr;
    }
    return *parsed.value;
}

struct Target {
    std::string host, path;
};

std::optional<Target> remoteTarget(const std::string& text, std::string* error) {
    auto url = Url::parse(text);
    if (!url || (url->scheme != "https" && url->scheme != "http") || !usableHost(url->lowerHost())) {
        if (error) *error = "\"" + text + "\" is not an address on a remote host";
        return std::nullopt;
    }
    const std::string host = url->lowerHost();
    if (host == "127.0.0.1" || host == "::1" || host == "localhost") {
        if (error) *error = "loopback addresses are answered by the servers running there, not by the simulated internet";
        return std::nullopt;
    }
    Target t{host, url->path.empty() ? "/" : url->path};
    if (!url->query.empty()) t.path += "?" + url->query;
    return t;
}

} // namespace

Mode mode() { return simstate::machineText("internet") == "off" ? Mode::Off : Mode::Canned; }

bool setMode(Mode m) { return simstate::setMachineText("internet", m == Mode::Off ? "off" : "canned"); }

std::string webFolder() { return fs::join(fs::simmacRoot(), "web"); }

std::string logPath() { return fs::join(fs::simmacRoot(), "log/internet.log"); }

bool seedWeb(bool overwrite, std::string* error) {
    const std::string web = webFolder();
    if (!overwrite && fs::isDirectory(web)) return true;
    if (!fs::makePrivateDir(fs::simmacRoot(), error) || !fs::makePrivateDir(web, error)) return false;
    fs::FileLock lock(web);
    for (const auto& f : embeddedWeb()) {
        const std::string path = fs::join(web, std::string(f.path));
        if (!overwrite && fs::exists(path)) continue;
        if (!fs::makePrivateDir(fs::dirName(path), error)) return false;
        if (auto w = fs::writeAtomic(path, f.bytes, 0600, fs::Durability::ReplacedOnly); !w) {
            if (error) *error = w.error;
            return false;
        }
    }
    return true;
}

HttpResult answer(const HttpRequest& request, const Url& url) {
    if (mode() == Mode::Off) return failed(request, "The Internet connection appears to be offline.", "offline");
    const std::string host = url.lowerHost();
    if (const BuiltInHost* own = builtInHost(host)) {
        HttpResult r = own->answer(request, url);
        if (r.response && request.method == "HEAD") r.response->body.clear();
        (void)fs::appendLogLine(logPath(), request.method + " " + request.url + " " +
                                               (r.response ? std::to_string(r.response->status) : std::string("failed")));
        return r;
    }
    (void)seedWeb(false);
    const std::string folder = fs::join(webFolder(), host);
    if (!usableHost(host) || !fs::isDirectory(folder))
        return failed(request, "A server with the specified hostname could not be found.", "no such host");
    auto routes = readRoutes(folder);
    if (!routes) {
        simstate::reportStateProblem(fs::join(folder, kRoutesFile) + ": " + routes.error);
        return failed(request, "the simulated host's routes cannot be read (" + routes.error + ")", "routes unreadable");
    }
    const std::string path = url.path.empty() ? "/" : url.path;
    const Route* hit = nullptr;
    for (const auto& r : *routes.value)
        if ((r.method == request.method || (request.method == "HEAD" && r.method == "GET")) && r.path == path &&
            carriesAll(url.query, r.query)) {
            hit = &r;
            break;
        }
    const double timeout = request.timeout > 0 ? request.timeout : 60;
    HttpResponse response;
    if (!hit) {
        response.status = 404;
        response.headers = {{"Content-Type", "text/plain"}};
        response.body = "Not Found\n";
    } else {
        // A held answer ends with the process: the end asked for cuts it short.
        if (hit->seconds > 0 && !sleepThread(std::min(hit->seconds, timeout)))
            return failed(request, "the transfer was stopped: the app is quitting", "stopped");
        if (hit->seconds >= timeout)
            return failed(request, "Operation timed out after " + std::to_string(long(timeout * 1000)) + " milliseconds",
                          "timed out");
        response.status = hit->status;
        response.headers = hit->headers;
        if (!hit->body.empty()) {
            const std::string file = fs::join(folder, hit->body);
            const auto stamp = fs::stampOf(file);
            if (stamp.exists && uint64_t(stamp.size) > HttpClient::maxBodyBytes)
                return failed(request, "The answer was too large.", "too large");
            auto bytes = fs::readOwnFile(file, HttpClient::maxBodyBytes);
            if (!bytes.ok())
                return failed(request, "the simulated host's answer cannot be read (" +
                                           (bytes.error.empty() ? file + " is missing" : bytes.error) + ")",
                              "answer unreadable");
            response.body = std::move(bytes.bytes);
            if (hit->moveAnchor) {
                const double now = Clock::wall();
                const double lands = hit->minutesAgo ? std::floor(now / 60) * 60 - *hit->minutesAgo * 60
                                                     : std::floor(now / 3600) * 3600;
                response.body = movedTimes(response.body, lands - *hit->moveAnchor);
            }
        }
    }
    if (request.method == "HEAD") response.body.clear();
    (void)fs::appendLogLine(logPath(), request.method + " " + request.url + " " + std::to_string(response.status));
    return {std::move(response), {}};
}

bool script(const std::string& url, long status, const std::string& bodyFile, std::string* error) {
    auto target = remoteTarget(url, error);
    if (!target) return false;
    if (status < 100 || status > 599) {
        if (error) *error = "a status is a number from 100 to 599";
        return false;
    }
    auto body = fs::readFile(bodyFile);
    if (!body) {
        if (error) *error = "cannot read " + bodyFile;
        return false;
    }
    if (!seedWeb(false, error)) return false;
    const std::string folder = fs::join(webFolder(), target->host);
    if (!fs::makePrivateDir(folder, error)) return false;
    fs::FileLock lock(fs::join(folder, kRoutesFile));
    json tree = routesTree(folder, error);
    if (tree.is_null()) return false;
    const std::string name = scriptedName(target->path);
    if (auto w = fs::writeAtomic(fs::join(folder, name), *body, 0600, fs::Durability::ReplacedOnly); !w) {
        if (error) *error = w.error;
        return false;
    }
    json routes = json::array();
    routes.push_back({{"method", "GET"},
                      {"path", target->path},
                      {"status", status},
                      {"headers", {{"Content-Type", contentTypeFor(bodyFile)}}},
                      {"body", name},
                      {"scripted", true}});
    for (auto& r : tree["routes"])
        if (!(r.is_object() && r.value("scripted", false) && r.value("path", "") == target->path)) routes.push_back(r);
    tree["routes"] = routes;
    if (auto w = fs::writeAtomic(fs::join(folder, kRoutesFile), tree.dump(2) + "\n", 0600, fs::Durability::ReplacedOnly); !w) {
        if (error) *error = w.error;
        return false;
    }
    return true;
}

bool forget(const std::string& url, std::string* error) {
    auto target = remoteTarget(url, error);
    if (!target) return false;
    const std::string folder = fs::join(webFolder(), target->host);
    fs::FileLock lock(fs::join(folder, kRoutesFile));
    json tree = fs::isDirectory(folder) ? routesTree(folder, error) : json{{"routes", json::array()}};
    if (tree.is_null()) return false;
    json kept = json::array();
    for (auto& r : tree["routes"])
        if (!(r.is_object() && r.value("scripted", false) && r.value("path", "") == target->path)) kept.push_back(r);
    if (kept.size() == tree["routes"].size()) {
        if (error) *error = "no answer was scripted for " + url;
        return false;
    }
    tree["routes"] = kept;
    (void)fs::removeFile(fs::join(folder, scriptedName(target->path)));
    if (auto w = fs::writeAtomic(fs::join(folder, kRoutesFile), tree.dump(2) + "\n", 0600, fs::Durability::ReplacedOnly); !w) {
        if (error) *error = w.error;
        return false;
    }
    return true;
}

} // namespace platform::net::siminternet
