// Meeting links: the host test, the search order over an event's texts, the
// link detector underneath, and opening only plain web addresses.
#include "PanelsTestSupport.hpp"

#include "Orvelline/panels/MeetingLink.hpp"
#include "platform/net/LinkDetector.hpp"

using namespace orv;
using platform::net::Url;

namespace {

TEST(MeetingHost, DomainsAndTheirSubdomainsOnly) {
    EXPECT_EQ(MeetingLink::hosts().size(), 15u);
    const std::pair<const char*, bool> cases[] = {
        {"zoom.us", true},           {"ACME.Zoom.US", true},       {"eu01.web.zoom.us", true},
        {"notzoom.us", false},       {"zoom.us.example.com", false}, {"meet.google.com", true},
        {"docs.google.com", false},  {"acme.webex.com", true},     {"", false},
    };
    for (const auto& [host, want] : cases) EXPECT_EQ(MeetingLink::isMeetingHost(host), want) << host;
}

TEST(MeetingFind, TextsInOrderWholeFirstThenRunningText) {
    auto host = [](std::vector<std::optional<std::string>> texts) {
        auto u = MeetingLink::find(texts);
        return u ? u->absoluteString : std::string();
    };
    EXPECT_EQ(host({"\n https://acme.zoom.us/j/1?pwd=x \n"}), "https://acme.zoom.us/j/1?pwd=x");
    EXPECT_EQ(host({"https://example.com/agenda", "Room 4", "Join (https://meet.google.com/abc-defg-hij)."}),
              "https://meet.google.com/abc-defg-hij");
    EXPECT_EQ(host({std::nullopt, "", "first https://zoom.us/j/1 then https://meet.google.com/x"}), "https://zoom.us/j/1");
    EXPECT_EQ(host({"Call at meet.google.com/abc-defg-hij please"}), "http://meet.google.com/abc-defg-hij");
    EXPECT_EQ(host({std::nullopt, std::nullopt}), "");
    EXPECT_EQ(host({"mailto:someone@zoom.us"}), "") << "no host";
}

TEST(LinkDetector, FindsLinksInProseAndTrimsPunctuation) {
    const std::string text = "See https://a.example.org/x?y=1, (www.example.com/path) and \"https://b.example.net/q)\".";
    const auto links = platform::net::detectLinks(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url.absoluteString, "https://a.example.org/x?y=1");
    EXPECT_EQ(links[1].url.absoluteString, "http://www.example.com/path");
    EXPECT_EQ(links[2].url.absoluteString, "https://b.example.net/q");
    EXPECT_EQ(text.substr(links[0].offset, links[0].length), "https://a.example.org/x?y=1");
    EXPECT_TRUE(platform::net::detectLinks("Standup in the kitchen, bring coffee. v1.2 e.g. me@example.com").empty());
}

TEST(UrlParse, SplitsTheAuthority) {
    auto u = Url::parse("HTTPS://user:pw@Host.Example:8443/p/a?q=1#f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_TRUE(u->hasUserInfo);
    EXPECT_EQ(u->host, "Host.Example");
    EXPECT_EQ(u->port, "8443");
    EXPECT_EQ(u->path, "/p/a");
    EXPECT_EQ(u->query, "q=1");
    EXPECT_EQ(u->fragment, "f");
    EXPECT_FALSE(u->isPlainWebAddress());
    EXPECT_FALSE(Url::parse("https://exa mple.com/"));
    EXPECT_FALSE(Url::parse("https://host:99999999/"));
    EXPECT_FALSE(Url::parse("no scheme here"));
    EXPECT_FALSE(Url::parse("https:///path"));
}

class MeetingOpen : public paneltest::PanelsTest {};

TEST_F(MeetingOpen, OnlyPlainHttpsAndHttpAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://acme.zoom.us/j/1", true},
        {"http://meet.jit.si/room", true},
        {"https://attacker@acme.zoom.us/j/1", false},
        {"zoommtg://zoom.us/join?confno=1", false},
        {"file:///etc/passwd", false},
        {"javascript://zoom.us/%0aalert(1)", false},
    };
    for (const auto& [text, opens] : cases) {
        auto u = Url::parse(text);
        ASSERT_TRUE(u) << text;
        EXPECT_EQ(MeetingLink::open(*u), opens) << text;
    }
    EXPECT_EQ(platform::ui::feedback::recorded(),
              (std::vector<std::string>{"open https://acme.zoom.us/j/1", "open http://meet.jit.si/room"}));
}

} // namespace
