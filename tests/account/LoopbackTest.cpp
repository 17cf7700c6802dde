// The loopback return: the listener's verdict on request heads, a real
// listener on 127.0.0.1 driven over sockets, the sign-in flow with its
// preflight, and the return self checks as the app configures the kit.
#include "tests/account/AccountTestSupport.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Orvelline/account/ZentrovaLoopbackReturn.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/ui/Feedback.hpp"

namespace {

using namespace accounttest;
using LR = orv::ZentrovaLoopbackReturn;
using LoopbackKind = LR::Request::Kind;
namespace as = platform::net::accountservice;

// What a listener reported, awaited through its own callbacks.
struct LoopbackEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::optional<std::string>> ready;
    std::vector<std::string> codes;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> answers;
    LR::Reply reply;

    template <class P> bool await(P pred) {
        std::unique_lock lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(20), pred);
    }
    std::shared_ptr<LR> make(const std::string& state = "S1", const std::string& appName = "Orvelline",
                             double lifetime = 600) {
        return LR::make(
            state, appName, lifetime,
            [this](const std::string& code, LR::Reply r) {
                std::lock_guard lk(lock);
                codes.push_back(code);
                reply = std::move(r);
                changed.notify_all();
            },
            [this](std::optional<std::string> t, std::optional<std::string> e) {
                std::lock_guard lk(lock);
                answers.emplace_back(std::move(t), std::move(e));
                changed.notify_all();
            });
    }
    // Starts the listener; its port, or 0 when it did not start.
    int start(const std::shared_ptr<LR>& l) {
        l->start([this](std::optional<std::string> address) {
            std::lock_guard lk(lock);
            ready = std::move(address);
            changed.notify_all();
        });
        if (!await([&] { return ready.has_value(); }) || !*ready) return 0;
        const auto url = platform::net::Url::parse(**ready);
        return url ? std::stoi(url->port) : 0;
    }
};

// A browser connection to 127.0.0.1.
struct LoopbackPeer {
    int fd = -1;
    explicit LoopbackPeer(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackPeer() {
        if (fd >= 0) ::close(fd);
    }
    bool connected() const { return fd >= 0; }
    void write(const std::string& s) const { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Everything until the listener closes the connection (a generous bound).
    std::string readAll() const {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return out + "<no close>";
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, size_t(n));
        }
    }
    // Whether the listener has closed this connection without answering.
    bool closedSilently() const { return readAll().empty(); }
};

std::string loopbackRequest(int port, const std::string& line) {
    return line + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAccept: */*\r\n\r\n";
}

int loopbackStatus(const std::string& response) {
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(response.substr(9, 3)) : 0;
}

class LoopbackListener : public ::testing::Test {
protected:
    void TearDown() override { LR::retireCurrent(); }
    orvtest::VirtualTime virtualTime;
    LoopbackEvents ev;
};

TEST(LoopbackVerdict, JudgesRequestHeadsAsTheOriginCheckOfTheReturn) {
    const std::string host = "127.0.0.1:50123";
    const auto withHost = [](const std::string& line, const std::string& hostLine = "Host: 127.0.0.1:50123") {
        return line + "\r\n" + hostLine + "\r\nAccept: */*";
    };
    struct Row {
        std::string head;
        LR::Request expected;
    };
    const Row rows[] = {
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1"), {LoopbackKind::code, "c"}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.0"), {LoopbackKind::code, "c"}},
        {withHost("POST /zentrova-auth?state=S1&code=c HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("HEAD /zentrova-auth?state=S1&code=c HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-authx?state=S1&code=c HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth/?state=S1&code=c HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("GET /ZENTROVA-AUTH?state=S1&code=c HTTP/1.1"), {LoopbackKind::other, ""}},
        {"GET /zentrova-auth?state=S1&code=c HTTP/1.1\r\nAccept: */*", {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1", "Host: localhost:50123"), {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1 extra"), {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1", "Host:127.0.0.1:50123"), {LoopbackKind::code, "c"}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1", "HOST: 127.0.0.1:50123"), {LoopbackKind::code, "c"}},
        {withHost("GET /zentrova-auth?state=S1&code=c HTTP/1.1", "Host: evil.example\r\nHost: 127.0.0.1:50123"),
         {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth?state=S2&code=c HTTP/1.1"), {LoopbackKind::wrongState, ""}},
        {withHost("GET /zentrova-auth?state=s1&code=c HTTP/1.1"), {LoopbackKind::wrongState, ""}},
        {withHost("GET /zentrova-auth?code=c HTTP/1.1"), {LoopbackKind::wrongState, ""}},
        {withHost("GET /zentrova-auth?state=S1 HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("GET "
                  "/zentrova-auth?state=S1&error=x&error_description=The+user+"
                  "said+no HTTP/1.1"),
         {LoopbackKind::hubError, "The user said no"}},
        {withHost("GET /zentrova-auth?state=S1&error=x&error_description= HTTP/1.1"), {LoopbackKind::other, ""}},
        {withHost("GET /zentrova-auth?state=S1&error=x&error_description HTTP/1.1"), {LoopbackKind::hubError, "x"}},
        {withHost("GET /zentrova-auth?state=S1&code=&error=denied HTTP/1.1"), {LoopbackKind::hubError, "denied"}},
        {withHost("GET /zentrova-auth?state=S1&code=a%2Bb+c HTTP/1.1"), {LoopbackKind::code, "a+b c"}},
        {"", {LoopbackKind::other, ""}},
    };
    for (const auto& row : rows) EXPECT_EQ(LR::verdict(row.head, "S1", host), row.expected) << row.head;
}

TEST(LoopbackVerdict, PagesEscapeTheAppNameAndKeepTheCodeOutOfHistory) {
    EXPECT_EQ(LR::escape("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
    const std::string signedIn = LR::page(LR::Page::signedIn, "<b>x</b>");
    EXPECT_EQ(signedIn.find("<b>"), std::string::npos);
    EXPECT_NE(signedIn.find("<title>You\u2019re signed in to &lt;b&gt;x&lt;/b&gt;</title>"), std::string::npos);
    EXPECT_NE(signedIn.find("history.replaceState(null, \"\", \"/zentrova-auth\")"), std::string::npos);
    EXPECT_NE(LR::page(LR::Page::failed, "A").find("<h1>Sign-in didn\u2019t finish</h1>"), std::string::npos);
    EXPECT_NE(LR::page(LR::Page::notThisWindow, "A").find("<body class=\"warn\">"), std::string::npos);
}

TEST_F(LoopbackListener, AValidReturnIsHeldUntilTheReplyAndThenThePortIsShut) {
    for (const bool signedIn : {true, false}) {
        LoopbackEvents events;
        const auto l = events.make();
        const int port = events.start(l);
        ASSERT_NE(port, 0);
        LoopbackPeer wrong(port);
        wrong.write(loopbackRequest(port, "GET /zentrova-auth?state=OTHER&code=x HTTP/1.1"));
        const std::string refused = wrong.readAll();
        EXPECT_EQ(loopbackStatus(refused), 400);
        EXPECT_NE(refused.find("This link isn\u2019t for this sign-in"), std::string::npos);
        EXPECT_TRUE(l->isCurrent()); // the listener waits on

        LoopbackPeer browser(port);
        browser.write(loopbackRequest(port, "GET /zentrova-auth?state=S1&code=the-code HTTP/1.1"));
        ASSERT_TRUE(events.await([&] { return !events.codes.empty(); }));
        EXPECT_EQ(events.codes, std::vector<std::string>{"the-code"});
        EXPECT_FALSE(l->isCurrent());
        pollfd p{browser.fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "answered before the exchange was over";
        events.reply(signedIn);
        const std::string page = browser.readAll();
        EXPECT_EQ(loopbackStatus(page), signedIn ? 200 : 400);
        EXPECT_NE(page.find(signedIn ? "You\u2019re signed in to Orvelline" : "Sign-in didn\u2019t finish"),
                  std::string::npos);
        for (const char* header : {"Cache-Control: no-store\r\n", "Referrer-Policy: no-referrer\r\n",
                                   "X-Content-Type-Options: nosniff\r\n", "Connection: close\r\n",
                                   "Content-Security-Policy: default-src 'none'; style-src "
                                   "'unsafe-inline'; "
                                   "script-src 'unsafe-inline'\r\n"})
            EXPECT_NE(page.find(header), std::string::npos) << header;
        EXPECT_TRUE(events.answers.empty());
        EXPECT_FALSE(LoopbackPeer(port).connected()) << "the port still accepts connections";
    }
}

TEST_F(LoopbackListener, OtherRequestsGetAnEmpty404AndAHubErrorEndsTheSignInWithItsWords) {
    const auto l = ev.make();
    const int port = ev.start(l);
    ASSERT_NE(port, 0);
    for (const char* line : {"POST /zentrova-auth?state=S1&code=c HTTP/1.1",
                             "GET /zentrova-auth/?state=S1&code=c HTTP/1.1", "GET /zentrova-auth?state=S1 HTTP/1.1"}) {
        LoopbackPeer peer(port);
        peer.write(loopbackRequest(port, line));
        const std::string answer = peer.readAll();
        EXPECT_EQ(loopbackStatus(answer), 404) << line;
        EXPECT_NE(answer.find("Content-Length: 0\r\n"), std::string::npos) << line;
    }
    EXPECT_TRUE(l->isCurrent());
    LoopbackPeer peer(port);
    peer.write(loopbackRequest(port, "GET /zentrova-auth?state=S1&error=x&error_description=The+user+said+no "
                                     "HTTP/1.1"));
    EXPECT_EQ(loopbackStatus(peer.readAll()), 400);
    ASSERT_TRUE(ev.await([&] { return !ev.answers.empty(); }));
    EXPECT_EQ(ev.answers[0],
              std::make_pair(std::optional<std::string>(), std::optional<std::string>("The user said no")));
    EXPECT_TRUE(ev.codes.empty());
}

TEST_F(LoopbackListener, BoundsConnectionsTheirTimeAndTheirHeads) {
    const auto l = ev.make();
    const int port = ev.start(l);
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    for (size_t i = 0; i < LR::maxConnections; ++i) peers.push_back(std::make_unique<LoopbackPeer>(port));
    // Each connection is in the table once a request on it is answered or
    // it is closed; a full head on the first shows they were all accepted.
    LoopbackPeer extra(port);
    EXPECT_TRUE(extra.closedSilently()) << "the 17th connection was not closed at once";

    // A head of exactly the limit without its blank line stays open; one
    // byte more closes it.
    peers[0]->write(std::string(LR::maxHeadBytes, 'a'));
    peers[1]->write(std::string(LR::maxHeadBytes + 1, 'a'));
    EXPECT_TRUE(peers[1]->closedSilently());
    pollfd p{peers[0]->fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);

    // Ten seconds on: every connection still open goes.
    platform::Clock::advance(LR::connectionSeconds);
    EXPECT_TRUE(peers[0]->closedSilently());
    EXPECT_TRUE(peers[5]->closedSilently());
    EXPECT_TRUE(l->isCurrent());
}

TEST_F(LoopbackListener, ASecondListenerOrTheLifetimeEndsItWithNeitherValue) {
    const auto first = ev.make("S1", "A", 600);
    ASSERT_NE(ev.start(first), 0);
    LoopbackEvents second;
    const auto l2 = second.make("S2", "A", 600);
    const int port = second.start(l2);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(ev.await([&] { return !ev.answers.empty(); }));
    EXPECT_EQ(ev.answers[0], std::make_pair(std::optional<std::string>(), std::optional<std::string>()));
    EXPECT_FALSE(first->isCurrent());
    EXPECT_TRUE(l2->isCurrent());

    platform::Clock::advance(600);
    ASSERT_TRUE(second.await([&] { return !second.answers.empty(); }));
    EXPECT_EQ(second.answers[0], std::make_pair(std::optional<std::string>(), std::optional<std::string>()));
    EXPECT_FALSE(LR::anyWaiting());
    // The lifetime closed the port.
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) {
        refused = !LoopbackPeer(port).connected();
        if (!refused) std::this_thread::yield();
    }
    EXPECT_TRUE(refused);
}

// ---- The flow ------------------------------------------------------------

class LoopbackFlow : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        openGates();
        platform::ui::feedback::resetForTests();
        Z::setBrowserReturnWired(true);
        Z::testing::setRegisteredSchemes(std::vector<std::string>{"orvelline"});
        Z::setLoopbackReturn(true);
        Z::setLoopbackOpenHook([this](const std::string& address) {
            opened.push_back(address);
            return openAnswer;
        });
    }
    void TearDown() override {
        Z::testing::reset();
        AccountTest::TearDown();
    }
    // Runs the main queue until `pred` holds (the listener works on its
    // own thread; a generous real bound).
    template <class P> bool until(P pred) {
        for (int i = 0; i < 20000; ++i) {
            drain();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Held by the completion: a sign-in ended after the test still has
    // somewhere to write.
    struct FlowOutcome {
        int calls = 0;
        std::optional<std::string> token, message;
    };
    static Z::SignInCompletion into(const std::shared_ptr<FlowOutcome>& out) {
        return [out](std::optional<std::string> t, std::optional<std::string> m) {
            ++out->calls;
            out->token = std::move(t);
            out->message = std::move(m);
        };
    }
    void answerPreflight(Z::LoopbackPreflight v) {
        ASSERT_TRUE(until([&] { return !preflights.empty(); }));
        auto done = std::move(preflights.front());
        preflights.erase(preflights.begin());
        done(v);
    }
    void hookPreflight() {
        Z::setLoopbackPreflightHook(
            [this](const std::string&, const std::string&, auto done) { preflights.push_back(std::move(done)); });
    }
    std::vector<std::string> opened;
    bool openAnswer = true;
    std::vector<std::function<void(Z::LoopbackPreflight)>> preflights;
};

TEST_F(LoopbackFlow, OffByDefaultNoListenerAndNoPreflight) {
    Z::setLoopbackReturn(false);
    hookPreflight();
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    drain();
    EXPECT_TRUE(preflights.empty());
    EXPECT_FALSE(LR::anyWaiting());
    EXPECT_TRUE(Z::testing::pendingBrowserAttempt().has_value()); // the scheme's return instead
}

TEST_F(LoopbackFlow, TheBrowserReturnsTheCodeToTheListenerAndTheExchangeSignsIn) {
    hookPreflight();
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    EXPECT_TRUE(Z::personSignInPending());
    answerPreflight(Z::LoopbackPreflight::allowed);
    ASSERT_TRUE(until([&] { return !opened.empty(); }));
    const auto url = platform::net::Url::parse(opened[0]);
    ASSERT_TRUE(url);
    const auto callback = platform::net::queryValue(url->query, "callback");
    const auto state = platform::net::queryValue(url->query, "state");
    ASSERT_TRUE(callback && state);
    const auto back = platform::net::Url::parse(*callback);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->host + back->path, "127.0.0.1/zentrova-auth");

    const int port = std::stoi(back->port);
    LoopbackPeer browser(port);
    browser.write(loopbackRequest(port, "GET /zentrova-auth?state=" + *state + "&code=c0de HTTP/1.1"));
    ASSERT_TRUE(until([&] { return !transport.held.empty(); }));
    const auto body = nlohmann::json::parse(transport.held.front().request.body);
    EXPECT_EQ(body["code"], "c0de");
    const std::string t = freshToken();
    transport.answer(200,
                     nlohmann::json{{"account_token", t}, {"email", "ada@example.com"}, {"sync_token", "s"}}.dump());
    ASSERT_TRUE(until([&] { return out->calls > 0; }));
    EXPECT_EQ(out->token, t);
    EXPECT_FALSE(out->message);
    EXPECT_NE(browser.readAll().find("You\u2019re signed in to"), std::string::npos);
    EXPECT_TRUE(Z::signedIn());
    EXPECT_FALSE(Z::personSignInPending());

    // The allowance holds for this hub and product: no second preflight.
    Z::signIn(nullptr, std::nullopt, into(out));
    ASSERT_TRUE(until([&] { return opened.size() == 2; }));
    EXPECT_TRUE(preflights.empty());
    Z::forgetLoopbackAllowed();
    Z::signIn(nullptr, std::nullopt, into(out));
    ASSERT_TRUE(until([&] { return preflights.size() == 1; }));
}

TEST_F(LoopbackFlow, ARefusedOrUnclearPreflightFallsBackToTheSchemeReturn) {
    hookPreflight();
    for (const auto verdict : {Z::LoopbackPreflight::refused, Z::LoopbackPreflight::unknown}) {
        const auto out = std::make_shared<FlowOutcome>();
        Z::signIn(nullptr, std::nullopt, into(out));
        answerPreflight(verdict);
        ASSERT_TRUE(until([&] { return Z::testing::pendingBrowserAttempt().has_value(); }));
        EXPECT_FALSE(LR::anyWaiting());
        EXPECT_TRUE(opened.empty());
        Z::retireBrowserAttempt();
        drain();
    }
}

TEST_F(LoopbackFlow, ALatePreflightOfAnOvertakenSignInStartsNoFallback) {
    hookPreflight();
    const auto first = std::make_shared<FlowOutcome>(), second = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(first));
    ASSERT_TRUE(until([&] { return preflights.size() == 1; }));
    Z::signIn(nullptr, std::nullopt, into(second));
    ASSERT_TRUE(until([&] { return first->calls == 1; }));
    EXPECT_FALSE(first->token || first->message); // overtaken
    preflights.front()(Z::LoopbackPreflight::unknown);
    preflights.erase(preflights.begin());
    drain();
    EXPECT_FALSE(Z::testing::pendingBrowserAttempt().has_value());
    EXPECT_TRUE(LR::anyWaiting()); // the newer sign-in's listener
}

TEST_F(LoopbackFlow, ABrowserThatDoesNotOpenEndsTheSignInOnce) {
    hookPreflight();
    openAnswer = false;
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    answerPreflight(Z::LoopbackPreflight::allowed);
    ASSERT_TRUE(until([&] { return out->calls > 0; }));
    drain();
    EXPECT_EQ(out->calls, 1);
    EXPECT_EQ(out->message, "Could not open your browser");
    EXPECT_FALSE(LR::anyWaiting());
}

TEST_F(LoopbackFlow, AnOvertakenExchangeRepliesFailedToTheBrowser) {
    hookPreflight();
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    answerPreflight(Z::LoopbackPreflight::allowed);
    ASSERT_TRUE(until([&] { return !opened.empty(); }));
    const auto url = platform::net::Url::parse(opened[0]);
    const auto back = platform::net::Url::parse(*platform::net::queryValue(url->query, "callback"));
    const int port = std::stoi(back->port);
    LoopbackPeer browser(port);
    browser.write(loopbackRequest(port, "GET /zentrova-auth?state=" + *platform::net::queryValue(url->query, "state") +
                                            "&code=c HTTP/1.1"));
    ASSERT_TRUE(until([&] { return !transport.held.empty(); }));
    (void)Z::beginAuthAttempt(); // another sign-in took its place meanwhile
    transport.answer(200, nlohmann::json{{"account_token", freshToken()}}.dump());
    ASSERT_TRUE(until([&] { return out->calls > 0; }));
    EXPECT_FALSE(out->token || out->message);
    EXPECT_EQ(loopbackStatus(browser.readAll()), 400);
    EXPECT_FALSE(Z::signedIn());
}

TEST_F(LoopbackFlow, TheGateShutEndsWithTheClosedMessage) {
    const auto out = std::make_shared<FlowOutcome>();
    Z::signInViaLoopback(
        std::nullopt, into(out), [] { FAIL() << "fell back"; }, [] { return false; });
    drain();
    EXPECT_EQ(out->calls, 1);
    EXPECT_EQ(out->message, "Sign-in is only available in the running app.");
}

// End to end against the simulated service, the test playing the browser.
class LoopbackServiceFlow : public LoopbackFlow {
protected:
    void SetUp() override {
        LoopbackFlow::SetUp();
        Z::testing::setTransport(nullptr);
        Z::setLoopbackOpenHook(nullptr);
    }
    std::string openedAddress() {
        std::string last;
        for (const auto& act : platform::ui::feedback::recorded())
            if (act.rfind("open ", 0) == 0) last = act.substr(5);
        return last;
    }
    bool settled(const std::function<bool()>& pred) {
        return until([&] { return orvtest::settleOffMainWork() && pred(); });
    }
};

TEST_F(LoopbackServiceFlow, TheServiceAllowsTheListenerAndTheBrowserReadsTheSignedInPage) {
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    ASSERT_TRUE(settled([&] { return !openedAddress().empty(); }));
    const auto url = platform::net::Url::parse(openedAddress());
    ASSERT_TRUE(url);
    const auto callback = *platform::net::queryValue(url->query, "callback");
    EXPECT_EQ(callback.rfind("http://127.0.0.1:", 0), 0u) << callback;
    EXPECT_TRUE(Z::loopbackHubAllows(Z::hub(), Z::product()));

    std::string why;
    const auto back = as::signInOnPage(openedAddress(), "ada@example.com", &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->rfind(callback + "?", 0), 0u);
    std::optional<platform::net::HttpResult> page;
    std::thread browser([&] {
        platform::net::HttpRequest request;
        request.url = *back;
        request.timeout = 30;
        page = platform::net::HttpClient::perform(request);
    });
    const bool done = settled([&] { return out->calls > 0; });
    browser.join();
    ASSERT_TRUE(done);
    EXPECT_FALSE(out->message) << *out->message;
    EXPECT_EQ(Z::email(), "ada@example.com");
    ASSERT_TRUE(page && page->response);
    EXPECT_EQ(page->response->status, 200);
    EXPECT_NE(page->response->body.find("<title>You\u2019re signed in to"), std::string::npos);
    const int port = std::stoi(platform::net::Url::parse(callback)->port);
    EXPECT_FALSE(LoopbackPeer(port).connected());
}

TEST_F(LoopbackServiceFlow, AServiceRefusingLoopbackSendsTheSignInToTheSchemeReturn) {
    ASSERT_TRUE(as::setLoopbackCallbacks("refuse", nullptr));
    const auto out = std::make_shared<FlowOutcome>();
    Z::signIn(nullptr, std::nullopt, into(out));
    ASSERT_TRUE(settled([&] { return Z::testing::pendingBrowserAttempt().has_value(); }));
    const auto url = platform::net::Url::parse(openedAddress());
    ASSERT_TRUE(url);
    EXPECT_EQ(platform::net::queryValue(url->query, "callback"), "orvelline://auth");
    EXPECT_FALSE(Z::loopbackHubAllows(Z::hub(), Z::product()));
    EXPECT_EQ(out->calls, 0);
}

TEST(LoopbackPreflightVerdict, ReadsTheServiceAnswerWithoutFollowingIt) {
    using V = Z::LoopbackPreflight;
    const std::string hub = "https://accounts.zentrova.com";
    const std::string cb = "http://127.0.0.1:50123/zentrova-auth";
    struct Row {
        long status;
        std::optional<std::string> location;
        V expected;
    };
    const Row rows[] = {
        {400, "/login", V::refused},
        {302, "/login?callbackURL=%2Fnative%2Fauthorize", V::allowed},
        {302, cb + "?code=c&state=S1", V::allowed},
        {302, hub + "/maintenance", V::unknown},
        {302, "https://accounts.zentrova.com:443/login", V::unknown},
        {302, "/login/", V::unknown},
        {302, cb, V::unknown},
        {302, "https://elsewhere.example/login", V::unknown},
        {302, std::nullopt, V::unknown},
        {200, std::nullopt, V::unknown},
        {503, std::nullopt, V::unknown},
        {0, std::nullopt, V::unknown},
        {300, "/login", V::allowed},
        {399, "/login", V::allowed},
        {299, "/login", V::unknown},
        {302, "../login?x=1", V::allowed},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Z::loopbackPreflightVerdict(row.status, row.location, hub, cb), row.expected)
            << row.status << " " << row.location.value_or("(none)");
}

TEST(LoopbackBorrowedProduct, PutsProductAndSchemeBackAfterAThrow) {
    Z::configure("trovanel", "orvelline");
    EXPECT_THROW(Z::withBorrowedProduct("selftest",
                                        [] {
                                            EXPECT_EQ(Z::product(), "selftest");
                                            EXPECT_EQ(Z::urlScheme(), "selftest");
                                            throw std::runtime_error("x");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(Z::product(), "trovanel");
    EXPECT_EQ(Z::urlScheme(), "orvelline");
    Z::testing::reset();
}

// ---- The return self checks, with the kit as the app configures it --------

class SignInReturnSelftests : public AccountTest {
protected:
    void TearDown() override {
        Z::testing::reset();
        AccountTest::TearDown();
    }
    static std::string sentences(const std::vector<std::string>& failures) {
        std::string all;
        for (const auto& f : failures) all += f + "\n";
        return all;
    }
};

TEST_F(SignInReturnSelftests, BrowserCallback) {
    const auto failures = Z::browserCallbackSelftest();
    EXPECT_TRUE(failures.empty()) << sentences(failures);
}

TEST_F(SignInReturnSelftests, LoopbackReturn) {
    const auto failures = Z::loopbackReturnSelftest();
    EXPECT_TRUE(failures.empty()) << sentences(failures);
}

TEST_F(SignInReturnSelftests, LoopbackLive) {
    const auto failures = Z::loopbackLiveSelftest(5);
    EXPECT_TRUE(failures.empty()) << sentences(failures);
    EXPECT_FALSE(LR::anyWaiting());
}

} // namespace
