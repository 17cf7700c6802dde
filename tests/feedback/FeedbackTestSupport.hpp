#pragma once
// What the feedback tests share: a fixture that starts every test from a
// fresh client (no keys, no hooks, the outbox in the test's own home) and
// puts it back, and a hand-released fake of the HTTP client.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace orvtest {

// Requests wait until the test answers them, in order.
class FakeSession {
public:
    struct Pending {
        platform::net::HttpRequest request;
        std::function<void(platform::net::HttpResult)> done;
    };
    orv::Feedback::Session session() {
        return [this](platform::net::HttpRequest r, std::function<void(platform::net::HttpResult)> done) {
            std::lock_guard g(lock_);
            pending_.push_back({std::move(r), std::move(done)});
        };
    }
    size_t count() {
        std::lock_guard g(lock_);
        return pending_.size();
    }
    const platform::net::HttpRequest& request(size_t i) {
        std::lock_guard g(lock_);
        return pending_.at(i).request;
    }
    // Answers the oldest request with `status` and `body`.
    void answer(long status, std::string body) {
        Pending p;
        {
            std::lock_guard g(lock_);
            p = std::move(pending_.front());
            pending_.pop_front();
        }
        platform::net::HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        p.done({std::move(r), {}});
    }
    void fail(std::string why) {
        Pending p;
        {
            std::lock_guard g(lock_);
            p = std::move(pending_.front());
            pending_.pop_front();
        }
        p.done({std::nullopt, std::move(why)});
    }

private:
    std::mutex lock_;
    std::deque<Pending> pending_;
};

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::Feedback::testing::reset();
        orv::Feedback::setSnapshotProvider({});
        orv::Feedback::testing::setSnapshotCoder({});
        orv::Feedback::setContactEmail("");
        orv::FeedbackOutbox::setDirectory(outbox());
        orv::Feedback::testing::setInfoReader([](const std::string&) { return std::nullopt; });
    }
    void TearDown() override {
        orv::Feedback::testing::reset();
        orv::Feedback::setSnapshotProvider({});
        orv::Feedback::testing::setSnapshotCoder({});
        orv::Feedback::setContactEmail("");
        platform::Defaults::standard().registerReplace(orv::Feedback::kIngestKeyDefault, std::nullopt);
    }
    static std::string outbox() {
        return platform::fs::join(platform::fs::home(), "Library/Application Support/FeedbackOutbox");
    }
};

} // namespace orvtest
