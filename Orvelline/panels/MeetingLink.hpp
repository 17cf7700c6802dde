#pragma once
// The video-meeting link of a calendar event: a fixed list of meeting
// services by domain, and a search of the event's texts (its address field,
// location and notes, in that order) for the first link to one of them.
// What is found comes from outside input, so only plain https and http
// addresses (no user information) are ever opened.
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Url.hpp"

namespace orv::MeetingLink {

const std::vector<std::string>& hosts();

// The host, lower-cased, equals a listed domain or ends in "." + one.
bool isMeetingHost(const std::string& host);

// The first meeting link: each text is first read whole (trimmed) as an
// address, then searched for links in running text. Absent and empty texts
// are skipped.
std::optional<platform::net::Url> find(const std::vector<std::optional<std::string>>& texts);

// Hands the address to the system when it is an https or http address
// without user information; any other address does nothing. Returns whether
// it was handed over.
bool open(const platform::net::Url& url);

} // namespace orv::MeetingLink
