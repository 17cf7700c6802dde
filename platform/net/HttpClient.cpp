#include "platform/net/HttpClient.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/net/SimInternet.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/Queue.hpp"

namespace platform::net {

namespace {

std::mutex& caMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& caPath() {
    static std::optional<std::string> path;
    return path;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool loopback(const std::string& host) { return host == "127.0.0.1" || host == "::1"; }

struct Transfer {
    HttpResponse response;
    size_t maxBodyBytes = HttpClient::maxBodyBytes;
    bool tooLarge = false;
    const std::function<bool(std::string_view)>* sink = nullptr;
    size_t streamed = 0;
    bool sinkRefused = false;
};

// Hands a body kept whole (the simulated internet's answers) to the sink.
bool streamWhole(const HttpRequest& request, HttpResponse& response, std::string& error) {
    if (response.body.size() > request.streamLimitBytes) {
        error = "The answer from " + request.url + " was too large.";
        return false;
    }
    constexpr size_t piece = size_t(1) << 20;
    for (size_t at = 0; at < response.body.size(); at += piece)
        if (!request.bodySink(std::string_view(response.body).substr(at, piece))) {
            error = "The download from " + request.url + " was stopped.";
            return false;
        }
    response.body.clear();
    return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->sink) {
        if (t->streamed + n > t->maxBodyBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->streamed += n;
        if (!(*t->sink)(std::string_view(data, n))) {
            t->sinkRefused = true;
            return 0;
        }
        return n;
    }
    if (t->response.body.size() + n > t->maxBodyBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    t->response.body.append(data, n);
    return n;
}

// Called during the transfer (at least about once a second, even while
// nothing arrives): a transfer ends with the process that asked for it.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return platform::ending::stopping() ? 1 : 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear(); // a new response (after 100 Continue)
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string value = line.substr(colon + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    t->response.headers.emplace_back(line.substr(0, colon), value);
    return n;
}

} // namespace

std::optional<std::string> HttpResponse::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameNoCase(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> HttpClient::refusal(const std::string& text) {
    auto url = Url::parse(text);
    if (!url) return "\"" + text + "\" is not an address.";
    if (url->scheme == "https") {
        if (url->host.empty()) return "The address " + text + " names no host.";
        return std::nullopt;
    }
    if (url->scheme == "http" && loopback(url->lowerHost())) return std::nullopt;
    if (url->scheme == "http") return "Plain http is refused for " + url->host + ": only https reaches other hosts.";
    return "The scheme \"" + url->scheme + "\" is not fetched.";
}

HttpResult HttpClient::perform(const HttpRequest& request) {
    if (auto why = refusal(request.url)) return {std::nullopt, *why};
    // Remote hosts are the simulated Mac's internet; never the real network.
    // (Past the refusal only https, or http to this machine, is left.)
    if (auto url = Url::parse(request.url); url && !loopback(url->lowerHost())) {
        HttpResult r = siminternet::answer(request, *url);
        if (request.bodySink && r.response) {
            std::string why;
            if (!streamWhole(request, *r.response, why)) return {std::nullopt, why};
        }
        return r;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return {std::nullopt, "The HTTP client could not start."};
    Transfer t;
    if (request.maxBodyBytes) t.maxBodyBytes = std::min(*request.maxBodyBytes, maxBodyBytes);
    if (request.bodySink) {
        t.sink = &request.bodySink;
        t.maxBodyBytes = request.streamLimitBytes;
    }
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    // Nothing cached on the way, whatever the server or a proxy keeps.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    const double timeout = std::isfinite(request.timeout) && request.timeout > 0 ? request.timeout : 60;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeout * 1000));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    }
    {
        std::lock_guard lock(caMutex());
        if (caPath()) curl_easy_setopt(curl, CURLOPT_CAINFO, caPath()->c_str());
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (code == CURLE_ABORTED_BY_CALLBACK)
        return {std::nullopt, "The transfer from " + request.url + " was stopped: the app is quitting."};
    if (t.sinkRefused) return {std::nullopt, "The download from " + request.url + " was stopped."};
    if (t.tooLarge) return {std::nullopt, "The answer from " + request.url + " was too large."};
    if (code != CURLE_OK) {
        std::string why = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(code);
        // The library words a time-out after the step it was in (a TLS
        // handshake: "SSL connection timeout"); every one reads the same.
        if (code == CURLE_OPERATION_TIMEDOUT)
            why = "Operation timed out after " + std::to_string(long(timeout * 1000)) + " milliseconds";
        return {std::nullopt, "Could not reach " + request.url + ": " + why};
    }
    t.response.status = status;
    return {std::move(t.response), {}};
}

void HttpClient::send(HttpRequest request, std::function<void(HttpResult)> done) {
    dispatchGlobal(QoS::Utility, [request = std::move(request), done = std::move(done)] {
        HttpResult result = perform(request);
        if (done) done(std::move(result));
    });
}

void testing::setCertificateAuthority(std::optional<std::string> pemPath) {
    std::lock_guard lock(caMutex());
    caPath() = std::move(pemPath);
}

} // namespace platform::net
