#pragma once
// The simulated Mac's internet: every request of any process to a remote
// host is answered here, never by the real network. In "canned" mode (the
// default, kept in machine.json as "internet") a host with a folder under
// $ORV_SIMMAC/web answers from its routes.json, and any other host cannot be
// found; "off" fails every remote request as a Mac without a network does.
// Loopback addresses and files never come here.
//
// A built-in host (BuiltInHosts.hpp) answers ahead of the canned folders.
//
// web/<host>/routes.json: {"routes": [{"method": "GET", "path": "/a/b?k=v",
// "status": 200, "headers": {...}, "body": "<file in the host's folder>",
// "seconds": <answer delay>}]}. The first route whose method and path
// match answers; a route's query items must all be in the request's (the
// request may carry more); a path no route has answers 404. The embedded
// web (fixtures/simmac/web) is written on first use and by a reset.
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.hpp"

namespace platform::net::siminternet {

enum class Mode { Canned, Off };
Mode mode();
bool setMode(Mode mode);
// Told to every process when the mode was changed (`simmac internet`), as a
// Mac tells its apps that the network path changed; user info "mode":
// "canned" or "off".
inline constexpr const char* modeChangedWire = "com.zentrova.simmac.internet-mode";

// $ORV_SIMMAC/web
std::string webFolder();
// Writes the embedded hosts' folders (every file they hold, when `overwrite`;
// else only when the web folder is missing). False with `error` when it
// could not.
bool seedWeb(bool overwrite, std::string* error = nullptr);

// The answer to a request for a remote host; the client's own rules
// (schemes, refusals) were applied before.
HttpResult answer(const HttpRequest& request, const Url& url);

// A scripted answer for GET <url> (ahead of the host's other routes; the
// host's folder is made when missing), and its removal. False with `error`.
bool script(const std::string& url, long status, const std::string& bodyFile, std::string* error);
bool forget(const std::string& url, std::string* error);

// log/internet.log: one line per request, "<time> <method> <url> <outcome>".
std::string logPath();

} // namespace platform::net::siminternet
