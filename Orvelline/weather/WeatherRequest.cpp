#include "Orvelline/weather/WeatherRequest.hpp"

#include <cstdio>
#include <cstdlib>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherRequest {

nlohmann::json getJSON(const std::string& url, const platform::net::HttpHeaders& headers) {
    assertOffMain("WeatherRequest::getJSON");
    platform::net::HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.timeout = timeout;
    const platform::net::HttpResult result = platform::net::HttpClient::perform(request);
    if (!result.response) throw WeatherFailure::transport(result.error);
    const long status = result.response->status;
    if (status < 200 || status > 299) throw WeatherFailure::http(status);
    auto j = WeatherAnswers::parse(result.response->body);
    if (!j.is_object()) throw WeatherFailure::shape("not a JSON object");
    return j;
}

void assertOffMain(const char* where) {
    if (!platform::MainLoop::isMainThread()) return;
    std::fprintf(stderr, "%s: a blocking weather request on the main thread\n", where);
    std::abort();
}

} // namespace orv::WeatherRequest
