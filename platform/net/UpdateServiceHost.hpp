#pragma once
// The maker's update service as the simulated Mac plays it: the host
// updates.zentrova.com serves the files a person published with
// `simmac updates publish`, kept in its service folder as
// <key>/appcast.json and <key>/<archive>.zip. A key without a feed answers
// 404. An archive's answer waits the delay `simmac updates delay` set.
#include <string>

#include "platform/net/HttpClient.hpp"

namespace platform::net::siminternet {

inline constexpr const char* kUpdateServiceHost = "updates.zentrova.com";

HttpResult updateServiceAnswer(const HttpRequest& request, const Url& url);

// The service's folder (empty when it cannot be made) and the archive delay.
std::string updateServiceFolder();
double updateServiceDelay();
bool setUpdateServiceDelay(double seconds);

} // namespace platform::net::siminternet
