#pragma once
// The one HTTP client (libcurl): a request in, the status, headers and body
// out, or a transport error in words. Remote hosts are reached over https
// only, plain http only on the loopback address, local files never (callers
// pass addresses taken from outside data); a remote host is answered by the
// simulated Mac's internet (SimInternet); no redirect is followed (a 3xx comes
// back as it is); nothing is cached; TLS
// peers are always verified. Completions of `send` arrive exactly once, on a
// background thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/Url.hpp"

namespace platform::net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    double timeout = 60; // seconds, the whole exchange
    // A body larger than this (or than the client's own cap) ends the
    // transfer as an error.
    std::optional<size_t> maxBodyBytes;
    // Set: the body is handed here piece by piece as it arrives and never
    // kept in the response (a download to a file); `streamLimitBytes` then
    // takes the place of the cap and may exceed it. The sink answering false
    // ends the transfer as an error.
    std::function<bool(std::string_view piece)> bodySink;
    size_t streamLimitBytes = 0;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers; // of the last response, in order
    std::string body;
    // The first header of that name, compared without case.
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpResult {
    std::optional<HttpResponse> response; // absent on a transport error
    std::string error;                    // a sentence when absent
};

class HttpClient {
public:
    // A body larger than this ends the transfer as an error.
    static constexpr size_t maxBodyBytes = size_t(32) << 20;

    // Blocks the calling thread until the exchange ends.
    static HttpResult perform(const HttpRequest& request);
    // Runs the exchange on a background queue and calls `done` there, once.
    static void send(HttpRequest request, std::function<void(HttpResult)> done);
    // Why the address may not be fetched; nothing when it may.
    static std::optional<std::string> refusal(const std::string& url);
};

// Test code only: the certificate authority (a PEM file) that verifies TLS
// peers in place of the system's bundle; nothing puts the system's back. No
// flag, setting or environment variable reaches this.
namespace testing {
void setCertificateAuthority(std::optional<std::string> pemPath);
} // namespace testing

} // namespace platform::net
