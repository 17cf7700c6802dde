#pragma once
// Hosts the simulated Mac plays in code rather than from canned routes: the
// maker's own services, which check what the real ones check (signatures,
// tokens, revisions) and keep what they were sent. A built-in host answers
// ahead of any folder under $ORV_SIMMAC/web of the same name, and only while
// the internet is on.
#include <string>

#include "platform/net/HttpClient.hpp"

namespace platform::net::siminternet {

// Answers one request; runs on the caller's thread (never the main one for
// the product's requests), so a host keeps its state in files, locked where
// two processes may write at once.
using HostAnswer = HttpResult (*)(const HttpRequest& request, const Url& url);

struct BuiltInHost {
    const char* host; // lower-case host name
    HostAnswer answer;
};

// The built-in host answering `lowerHost`, or null.
const BuiltInHost* builtInHost(const std::string& lowerHost);

// $ORV_SIMMAC/services/<host>: a built-in host's own state (made 0700 on
// first use; empty text when it could not be made).
std::string serviceFolder(const std::string& host);

// An answer of `status` with a JSON body.
HttpResult jsonAnswer(long status, std::string body);

} // namespace platform::net::siminternet
