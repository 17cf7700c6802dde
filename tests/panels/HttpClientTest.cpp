// The platform's HTTP client against a loopback HTTPS server with its own
// certificate authority: answers as they come, no redirect followed, peers
// verified, and the addresses it refuses before any connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/LocalHttpsServer.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform::net;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    orvtest::LocalHttpsServer server{orvtest::scratchRoot()};
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        platform::net::testing::setCertificateAuthority(server.caFile());
    }
    void TearDown() override { platform::net::testing::setCertificateAuthority(std::nullopt); }
    HttpResult get(const std::string& path) {
        HttpRequest r;
        r.url = server.base() + path;
        r.timeout = 30;
        return HttpClient::perform(r);
    }
};

TEST_F(HttpClientTest, ReturnsStatusHeadersAndBody) {
    server.answer("/ok", {200, {{"X-Answer", "42"}}, "hello"});
    auto r = get("/ok");
    ASSERT_TRUE(r.response) << r.error;
    EXPECT_EQ(r.response->status, 200);
    EXPECT_EQ(r.response->body, "hello");
    EXPECT_EQ(r.response->header("x-answer"), "42");
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_NE(server.heads()[0].find("Cache-Control: no-cache"), std::string::npos) << "caches ignored";
}

TEST_F(HttpClientTest, ARedirectComesBackAsItIs) {
    server.answer("/moved", {302, {{"Location", "/ok"}}, ""});
    server.answer("/ok", {200, {}, "followed"});
    auto r = get("/moved");
    ASSERT_TRUE(r.response) << r.error;
    EXPECT_EQ(r.response->status, 302);
    EXPECT_EQ(r.response->header("Location"), "/ok");
    EXPECT_EQ(server.requests().size(), 1u) << "not followed";
}

TEST_F(HttpClientTest, AnUntrustedPeerIsRefused) {
    platform::net::testing::setCertificateAuthority(std::nullopt); // the system's bundle does not know our CA
    server.answer("/ok", {200, {}, "secret"});
    auto r = get("/ok");
    EXPECT_FALSE(r.response);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, RefusesPlainHttpToRemoteHostsAndOtherSchemes) {
    struct Case {
        const char* url;
        bool refused;
    };
    for (const Case& c : {Case{"http://example.com/x", true}, Case{"ftp://example.com/x", true},
                          Case{"gopher://x/", true}, Case{"not an address", true}, Case{"https://example.com/x", false},
                          Case{"http://127.0.0.1:9/x", false}, Case{"file:///etc/passwd", true},
                          Case{"FILE:///etc/passwd", true}, Case{"file://localhost/etc/passwd", true}})
        EXPECT_EQ(HttpClient::refusal(c.url).has_value(), c.refused) << c.url;
    for (const char* url : {"http://example.com/", "file:///etc/hostname"}) {
        HttpRequest r;
        r.url = url;
        EXPECT_FALSE(HttpClient::perform(r).response) << url;
    }
}

// The certificate names 127.0.0.1 only: the same server reached as
// localhost is another host, and refused.
TEST_F(HttpClientTest, ACertificateForAnotherHostIsRefused) {
    server.answer("/ok", {200, {}, "secret"});
    HttpRequest r;
    r.url = "https://localhost:" + std::to_string(server.port()) + "/ok";
    r.timeout = 30;
    const auto result = HttpClient::perform(r);
    EXPECT_FALSE(result.response);
    EXPECT_NE(result.error.find("Could not reach"), std::string::npos) << result.error;
    EXPECT_TRUE(server.requests().empty()) << "no request was sent to it";
}

TEST_F(HttpClientTest, ABodyOverTheCapEndsTheTransfer) {
    server.answer("/big", {200, {}, std::string(5000, 'x')});
    HttpRequest r;
    r.url = server.base() + "/big";
    r.timeout = 30;
    r.maxBodyBytes = 4999;
    auto result = HttpClient::perform(r);
    EXPECT_FALSE(result.response);
    EXPECT_NE(result.error.find("was too large"), std::string::npos) << result.error;
    r.maxBodyBytes = 5000;
    result = HttpClient::perform(r);
    ASSERT_TRUE(result.response) << result.error;
    EXPECT_EQ(result.response->body.size(), 5000u);
}

// A peer that takes the connection and never answers: the exchange ends
// with the time-out as its error, not a response.
TEST_F(HttpClientTest, ASilentPeerEndsAtTheTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // connections wait in the backlog, never accepted
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    HttpRequest r;
    r.url = "https://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/";
    r.timeout = 0.5;
    const auto result = HttpClient::perform(r);
    ::close(listener);
    EXPECT_FALSE(result.response);
    EXPECT_NE(result.error.find("timed out"), std::string::npos) << result.error;
}

TEST_F(HttpClientTest, SendCompletesOnceOffTheCallingThread) {
    server.answer("/ok", {200, {}, "x"});
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    std::thread::id where;
    HttpRequest r;
    r.url = server.base() + "/ok";
    HttpClient::send(r, [&](HttpResult res) {
        std::lock_guard lock(mu);
        ++calls;
        where = std::this_thread::get_id();
        cv.notify_all();
    });
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return calls > 0; }));
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(calls, 1);
}

} // namespace
