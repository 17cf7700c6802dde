#include "Orvelline/weather/WeatherRequest.hpp"

#include <cstdio>
#include <cstdlib>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherRequest {

std::string systemReason(const std::string& sentence, const std::string& url) {
    const std::string prefix = "Could not reach " + url + ": ";
    if (sentence.rfind(prefix, 0) == 0 && sentence.size() > prefix.size()) return sentence.substr(prefix.size());
    std::string reason = sentence;
    if (const auto at = url.empty() ? std::string::npos : reason.find(url); at != std::string::npos)
        reason.replace(at, url.size(), "the weather service");
    return reason;
}

nlohmann::json getJSON(const std::string& url, const platform::net::HttpHeaders& headers, BodyReader read) {
    assertOffMain("WeatherRequest::getJSON");
    platform::net::HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.timeout = timeout;
    const platform::net::HttpResult result = platform::net::HttpClient::perform(request);
    if (!result.response) {
        // The address stays in the log; the person reads only why.
        EventLog::record("weather.fetch.failed", result.error);
        throw WeatherFailure::transport(systemReason(result.error, url));
    }
    const long status = result.response->status;
    if (status < 200 || status > 299) throw WeatherFailure::http(status);
    auto j = (read ? read : &WeatherAnswers::parse)(result.response->body);
    if (!j.is_object()) throw WeatherFailure::shape("not a JSON object");
    return j;
}

void assertOffMain(const char* where) {
    if (!platform::MainLoop::isMainThread()) return;
    std::fprintf(stderr, "%s: a blocking weather request on the main thread\n", where);
    std::abort();
}

} // namespace orv::WeatherRequest
