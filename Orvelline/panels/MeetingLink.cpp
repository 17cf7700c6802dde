#include "Orvelline/panels/MeetingLink.hpp"

#include "platform/intl/Unicode.hpp"
#include "platform/net/LinkDetector.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv::MeetingLink {

const std::vector<std::string>& hosts() {
    static const std::vector<std::string> list = {
        "zoom.us",            // Zoom
        "meet.google.com",    // Google Meet
        "teams.microsoft.com",// Microsoft Teams, work and school
        "teams.live.com",     // Microsoft Teams, personal
        "webex.com",          // Webex
        "whereby.com",        // Whereby
        "gotomeeting.com",    // GoToMeeting
        "bluejeans.com",      // BlueJeans
        "chime.aws",          // Amazon Chime
        "ringcentral.com",    // RingCentral
        "meet.jit.si",        // Jitsi Meet, public server
        "around.co",          // Around
        "vowel.com",          // Vowel
        "riverside.fm",       // Riverside
        "butter.us",          // Butter
    };
    return list;
}

bool isMeetingHost(const std::string& host) {
    const std::string h = platform::intl::lower(host);
    for (const auto& entry : hosts()) {
        if (h == entry) return true;
        if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
            h[h.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

namespace {

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

} // namespace

std::optional<platform::net::Url> find(const std::vector<std::optional<std::string>>& texts) {
    for (const auto& text : texts) {
        if (!text || text->empty()) continue;
        if (auto whole = platform::net::Url::parse(trimmed(*text));
            whole && whole->hasAuthority && !whole->host.empty() && isMeetingHost(whole->host))
            return whole;
        for (const auto& link : platform::net::detectLinks(*text))
            if (!link.url.host.empty() && isMeetingHost(link.url.host)) return link.url;
    }
    return std::nullopt;
}

bool open(const platform::net::Url& url) {
    if (!url.isPlainWebAddress()) return false;
    return platform::ui::feedback::openURL(url.absoluteString);
}

} // namespace orv::MeetingLink
