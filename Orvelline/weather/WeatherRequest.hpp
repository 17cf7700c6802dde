#pragma once
// The one request of both weather clients: a GET on the calling thread
// (which must not be the main one), 20 s at most, whose answer must be a
// JSON object; the header brings in nlohmann's JSON.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/HttpClient.hpp"

namespace orv::WeatherRequest {

inline constexpr double timeout = 20;

// Throws WeatherFailure: transport (the client's sentence), http (a status
// outside 200-299) or shape ("not a JSON object").
nlohmann::json getJSON(const std::string& url, const platform::net::HttpHeaders& headers);

// Aborts on the main thread: the clients wait on the network.
void assertOffMain(const char* where);

} // namespace orv::WeatherRequest
