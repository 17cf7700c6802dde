#pragma once
// The one request of both weather clients: a GET on the calling thread
// (which must not be the main one), 20 s at most, whose answer must be a
// JSON object; the header brings in nlohmann's JSON.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/net/HttpClient.hpp"

namespace orv::WeatherRequest {

inline constexpr double timeout = 20;

// Throws WeatherFailure: transport (the system's reason, without the
// address, which goes to the event log), http (a status outside 200-299)
// or shape ("not a JSON object"). `read` parses the body (none: in full).
using BodyReader = nlohmann::json (*)(std::string_view);
nlohmann::json getJSON(const std::string& url, const platform::net::HttpHeaders& headers, BodyReader read = nullptr);

// The client's sentence for a failed request to `url` without the address:
// the system's description of what went wrong.
std::string systemReason(const std::string& sentence, const std::string& url);

// Aborts on the main thread: the clients wait on the network.
void assertOffMain(const char* where);

} // namespace orv::WeatherRequest
