#include "Orvelline/feedback/FeedbackDelivery.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "Orvelline/feedback/FeedbackReport.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "Orvelline/feedback/IdeaNudge.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::Feedback {
namespace {

using nlohmann::json;

constexpr double kResendQuietSeconds = 120; // another process's send may still be on its way

// Outbox files whose post is on its way in this process, and those whose
// post failed here (no other process is sending them).
struct InFlight {
    std::mutex lock;
    std::set<std::string> files, failedHere;
};
InFlight& inFlight() {
    static InFlight* f = new InFlight;
    return *f;
}

void markInFlight(const std::string& file, bool on) {
    std::lock_guard g(inFlight().lock);
    if (on) inFlight().files.insert(file);
    else inFlight().files.erase(file);
}

bool isInFlight(const std::string& file) {
    std::lock_guard g(inFlight().lock);
    return inFlight().files.count(file) > 0;
}

void markFailedHere(const std::string& file, bool on) {
    std::lock_guard g(inFlight().lock);
    if (on) inFlight().failedHere.insert(file);
    else inFlight().failedHere.erase(file);
}

bool failedHere(const std::string& file) {
    std::lock_guard g(inFlight().lock);
    return inFlight().failedHere.count(file) > 0;
}

std::string textOf(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

std::string firstCharacters(const std::string& s, size_t count) {
    const auto b = platform::intl::graphemeBoundaries(s);
    if (!b || b->size() <= count + 1) return s;
    return s.substr(0, (*b)[count]);
}

// A report object of this app: the ten keys in their types.
bool isOwnReport(const std::string& bytes, const std::string& app) {
    const json r = json::parse(bytes, nullptr, false);
    if (!r.is_object()) return false;
    for (const char* k : {"app_key", "version", "platform", "product", "intent", "message", "contact",
                          "screenshot_url", "client_report_id"})
        if (!r.contains(k) || !r[k].is_string()) return false;
    return r.contains("bundle") && r["bundle"].is_object() && r["app_key"] == app;
}

bool isResendable(const std::string& file, double now) {
    const std::string name = platform::fs::baseName(file);
    const std::string stem = name.substr(0, name.size() - 5);
    if (!platform::host::isUUID(stem) || stem != platform::intl::upper(stem) || isInFlight(file)) return false;
    if (failedHere(file)) return true;
    const auto modified = platform::fs::modificationTime(file);
    return modified && now - *modified >= kResendQuietSeconds;
}

struct Flush : std::enable_shared_from_this<Flush> {
    std::vector<std::string> files;
    size_t next = 0;
    int sent = 0;
    std::string app;
    std::function<void(int)> done;

    void step() {
        while (next < files.size()) {
            const std::string file = files[next++];
            auto read = platform::fs::readOwnFile(file, FeedbackOutbox::kMaxReportBytes);
            const bool ours = !read.refused() && read.status != platform::fs::OwnRead::Status::Missing &&
                              isOwnReport(read.bytes, app); // else not ours to send or delete
            if (!ours) {
                markInFlight(file, false);
                continue;
            }
            postOutcome(std::move(read.bytes), std::nullopt, [self = shared_from_this(), file](SendOutcome o) {
                if (o.kind() != SendOutcome::Kind::failed) {
                    FeedbackOutbox::remove(file);
                    markFailedHere(file, false);
                }
                if (o.kind() == SendOutcome::Kind::sent) {
                    ++self->sent;
                    platform::NotificationCenter::defaultCenter().postAsync(
                        {outboxDidSendNotification, file, {{"code", o.code().value_or("")}}});
                }
                markInFlight(file, false);
                self->step();
            });
            return;
        }
        done(sent);
    }
};

} // namespace

SendOutcome outcomeOfReply(long status, const std::string& body) {
    const json reply = json::parse(body, nullptr, false);
    const bool object = reply.is_object();
    if (status == 403) {
        if (!object || textOf(reply, "refusal").empty()) return SendOutcome::failed();
        std::string words = trimmed(textOf(reply, "message"));
        if (words.empty()) words = trimmed(textOf(reply, "error"));
        if (words.empty()) return SendOutcome::failed();
        return SendOutcome::refused(firstCharacters(words, kMaxRefusalCharacters));
    }
    if (status >= 200 && status <= 299 && object && reply.contains("code") && reply["code"].is_string())
        return SendOutcome::sent(reply["code"].get<std::string>());
    return SendOutcome::failed();
}

void postOutcome(std::string bytes, std::optional<std::string> token, std::function<void(SendOutcome)> done) {
    const auto url = endpoint();
    const std::string key = ingestKey();
    if (!url || key.empty()) return done(SendOutcome::failed());
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.timeout = 60;
    request.headers = {{"Content-Type", "application/json"}, {"x-fb-key", key}};
    if (token && !token->empty()) request.headers.push_back({"Authorization", "Bearer " + *token});
    request.body = std::move(bytes);
    request.maxBodyBytes = 64 * 1024;
    session()(std::move(request), [done = std::move(done)](platform::net::HttpResult result) {
        if (!result.response) return done(SendOutcome::failed());
        done(outcomeOfReply(result.response->status, result.response->body));
    });
}

void post(std::string bytes, std::optional<std::string> token, std::function<void(std::optional<std::string>)> done) {
    postOutcome(std::move(bytes), std::move(token), [done = std::move(done)](SendOutcome o) { done(o.code()); });
}

void currentAccountToken(std::function<void(std::optional<std::string>)> done) {
    auto hook = accountToken();
    if (!hook) return done(std::nullopt);
    hook([done = std::move(done)](std::optional<std::string> token) {
        if (!token) return done(std::nullopt);
        std::string t = trimmed(*token);
        done(t.empty() ? std::nullopt : std::optional(std::move(t)));
    });
}

void sendOutcome(FeedbackIntent intent, const std::string& message, const std::string& contact,
                 const std::string& screenshotURL, const std::optional<std::string>& screenshotError,
                 std::function<void(SendOutcome, std::optional<std::string>)> done) {
    const auto who = identity();
    if (who->appKey.empty() || who->ingestKey.empty() || !endpoint()) return done(SendOutcome::failed(), std::nullopt);
    auto bytes = serializeReport(reportPayload(intent, message, contact, screenshotURL, screenshotError));
    if (!bytes) return done(SendOutcome::failed(), std::nullopt);
    const auto file = FeedbackOutbox::save(*bytes);
    if (file) markInFlight(*file, true);
    currentAccountToken([bytes = std::move(*bytes), file, done = std::move(done)](std::optional<std::string> token) mutable {
        postOutcome(std::move(bytes), std::move(token), [file, done = std::move(done)](SendOutcome o) {
            if (file) markFailedHere(*file, o.kind() == SendOutcome::Kind::failed);
            if (file) markInFlight(*file, false);
            // A refusal is final: posting the report again would only be refused again.
            if (o.kind() != SendOutcome::Kind::failed) FeedbackOutbox::remove(file);
            if (o.kind() == SendOutcome::Kind::sent) IdeaNudge::recordSubmission(platform::Clock::wall());
            done(o, o.kind() == SendOutcome::Kind::failed ? file : std::nullopt);
        });
    });
}

void send(FeedbackIntent intent, const std::string& message, const std::string& contact,
          const std::string& screenshotURL, const std::optional<std::string>& screenshotError,
          std::function<void(std::optional<std::string>)> done) {
    sendOutcome(intent, message, contact, screenshotURL, screenshotError,
                [done = std::move(done)](SendOutcome o, std::optional<std::string>) { done(o.code()); });
}

void deliverOutcome(FeedbackIntent intent, std::string message, std::string contact,
                    std::optional<std::string> screenshot, std::function<void(Delivery)> done) {
    auto finish = [done = std::move(done)](Delivery d) {
        platform::MainLoop::post([done, d = std::move(d)]() mutable { done(std::move(d)); });
    };
    const auto who = identity();
    if (who->appKey.empty() || who->ingestKey.empty() || !endpoint())
        return finish({SendOutcome::failed(), std::nullopt, std::nullopt});
    platform::dispatchGlobal(platform::QoS::Utility, [intent, message = std::move(message),
                                                      contact = std::move(contact),
                                                      screenshot = std::move(screenshot),
                                                      finish = std::move(finish)]() mutable {
        auto report = [intent, message, contact, finish](std::string address, std::optional<std::string> error) {
            const bool pictureFailed = error.has_value();
            sendOutcome(intent, message, contact, address, error,
                        [pictureFailed, finish](SendOutcome o, std::optional<std::string> kept) {
                            std::optional<std::string> note;
                            if (pictureFailed && o.kind() == SendOutcome::Kind::sent) note = screenshotNotAttachedNote;
                            finish({std::move(o), std::move(note), std::move(kept), pictureFailed});
                        });
        };
        if (!screenshot) return report("", std::nullopt);
        uploadScreenshotResult(std::move(*screenshot), "image/jpeg", [report](ScreenshotUpload u) {
            if (u.address) return report(*u.address, std::nullopt);
            report("", u.error->summary());
        });
    });
}

void deliver(FeedbackIntent intent, std::string message, std::string contact, std::optional<std::string> screenshot,
             std::function<void(std::optional<std::string>, std::optional<std::string>)> done) {
    deliverOutcome(intent, std::move(message), std::move(contact), std::move(screenshot),
                   [done = std::move(done)](Delivery d) { done(d.outcome.code(), std::move(d.screenshotNote)); });
}

void flushOutbox(double now, std::function<void(int)> done) {
    const auto who = identity();
    if (who->appKey.empty() || who->ingestKey.empty() || !endpoint()) return done(0);
    auto flush = std::make_shared<Flush>();
    flush->app = who->appKey;
    flush->done = std::move(done);
    // Taken as on their way until their post ends, so a second flush
    // meanwhile leaves them to this one.
    for (const auto& file : FeedbackOutbox::pending(now))
        if (isResendable(file, now)) {
            markInFlight(file, true);
            flush->files.push_back(file);
        }
    flush->step();
}

void scheduleOutboxResend(double delay) {
    platform::MainLoop::postAfter(delay, [] {
        platform::dispatchGlobal(platform::QoS::Utility,
                                 [] { flushOutbox(platform::Clock::wall(), [](int) {}); });
    });
}

namespace {

struct Retries {
    std::optional<uint64_t> timer;
    platform::ObserverToken internet;
};
Retries& retries() {
    static auto* r = new Retries;
    return *r;
}

void retryNow() {
    platform::dispatchGlobal(platform::QoS::Utility, [] { flushOutbox(platform::Clock::wall(), [](int) {}); });
}

} // namespace

void startOutboxRetries() {
    platform::assertMain("Feedback::startOutboxRetries");
    auto& r = retries();
    if (r.timer) return;
    // A person told to try again should not wait for the next launch.
    r.timer = platform::MainLoop::repeating(outboxRetrySeconds, [] { retryNow(); });
    r.internet = platform::DistributedNotificationCenter::defaultCenter().addObserver(
        platform::net::siminternet::modeChangedWire, [](const platform::Notification& n) {
            if (n.stringValue("mode") == "canned") retryNow();
        });
}

void stopOutboxRetries() {
    auto& r = retries();
    if (r.timer) platform::MainLoop::cancel(*r.timer);
    r.timer.reset();
    if (r.internet) platform::DistributedNotificationCenter::defaultCenter().removeObserver(r.internet);
    r.internet = {};
}

} // namespace orv::Feedback
