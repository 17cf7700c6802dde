#include "Orvelline/feedback/FeedbackSnapshot.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv::Feedback {
namespace {

using nlohmann::json;
using Done = std::function<void(ScreenshotUpload)>;

constexpr double kCaptureQuality = 0.8;
constexpr double kRetryPause = 0.7;
constexpr int kAttempts = 5;

struct SnapshotState {
    std::mutex lock;
    SnapshotProvider provider;
    testing::SnapshotCoder coder;
};

SnapshotState& snapshotState() {
    static SnapshotState* s = new SnapshotState; // read by uploads on other threads
    return *s;
}

testing::SnapshotCoder coder() {
    testing::SnapshotCoder c;
    {
        auto& s = snapshotState();
        std::lock_guard g(s.lock);
        c = s.coder;
    }
    if (!c.header) c.header = platform::image::readHeader;
    if (!c.decode) c.decode = platform::image::decode;
    if (!c.scale) c.scale = platform::image::thumbnail;
    if (!c.encode) c.encode = platform::image::encodeJPEG;
    return c;
}

// The id as one path segment: nothing in it can climb out of "/screenshot/".
std::string pathSegment(const std::string& id) {
    std::string s = platform::net::queryEncoded(id);
    if (s == "." || s == "..") s = std::string(s.size() == 1 ? "%2E" : "%2E%2E");
    return s;
}

// One request, no preparation and no retry.
void postScreenshot(std::string bytes, std::string contentType, Done done) {
    const auto url = screenshotEndpoint();
    const auto who = identity();
    if (!url || who->appKey.empty()) return done({std::nullopt, ScreenshotUploadError::notConfigured()});
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.timeout = 45;
    request.headers = {{"Content-Type", std::move(contentType)},
                       {"X-App", who->appKey},
                       {"X-Purpose", "debug"},
                       {"X-App-Version", who->version + " (" + who->build + ")"}};
    request.body = std::move(bytes);
    request.maxBodyBytes = 64 * 1024;
    session()(std::move(request), [base = *url, done = std::move(done)](platform::net::HttpResult result) {
        if (!result.response) return done({std::nullopt, ScreenshotUploadError::transport(result.error)});
        const long status = result.response->status;
        if (status < 200 || status > 299) return done({std::nullopt, ScreenshotUploadError::http(status)});
        const json reply = json::parse(result.response->body, nullptr, false);
        if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_string() ||
            reply["id"].get<std::string>().empty())
            return done({std::nullopt, ScreenshotUploadError::badResponse()});
        done({base + "/" + pathSegment(reply["id"].get<std::string>()), std::nullopt});
    });
}

// `work` off the main thread after the pause, on the run loop's clock.
void afterPause(std::function<void()> work) {
    platform::MainLoop::schedule(
        kRetryPause, false, [work = std::move(work)] { platform::dispatchGlobal(platform::QoS::Utility, work); },
        platform::TimerModes::Common);
}

} // namespace

SnapshotProvider snapshotProvider() {
    auto& s = snapshotState();
    std::lock_guard g(s.lock);
    return s.provider;
}

void setSnapshotProvider(SnapshotProvider provider) {
    auto& s = snapshotState();
    std::lock_guard g(s.lock);
    s.provider = std::move(provider);
}

std::string ScreenshotUploadError::summary() const {
    switch (kind_) {
    case Kind::http: return "HTTP " + std::to_string(status_);
    case Kind::transport: return "network error (" + message_ + ")";
    case Kind::notConfigured: return "Feedback.appKey is not set";
    case Kind::badResponse: return "the hub answered without a screenshot id";
    }
    return {};
}

bool ScreenshotUploadError::retryable() const {
    switch (kind_) {
    case Kind::http: return status_ == 408 || status_ == 413 || status_ == 429 || status_ >= 500;
    case Kind::transport: return true;
    case Kind::notConfigured: return false;
    case Kind::badResponse: return true;
    }
    return false;
}

void captureSnapshot(std::function<void(std::optional<std::string>)> done) {
    auto provider = snapshotProvider();
    if (!provider) return done(captureWindowSnapshot());
    provider([done = std::move(done)](std::optional<std::string> bytes) {
        if (bytes) return done(std::move(bytes));
        done(captureWindowSnapshot());
    });
}

std::optional<std::string> captureWindowSnapshot() { return captureWindowSnapshot(nullptr); }

std::optional<std::string> captureWindowSnapshot(const platform::ui::Window* window) {
    std::shared_ptr<platform::ui::Window> key;
    if (!window) {
        key = platform::ui::Application::shared().keyWindow();
        window = key.get();
    }
    if (!window || !window->contentView()) return std::nullopt;
    const auto screen = window->screen();
    const double scale = screen ? screen->backingScaleFactor() : platform::Bitmap::defaultScale;
    const auto bitmap = window->contentView()->renderBitmap(scale);
    if (!bitmap) return std::nullopt;
    return platform::image::encodeJPEG(bitmap->pixels(), kCaptureQuality);
}

std::optional<std::string> preparedScreenshot(const std::string& bytes, std::optional<int> maxLongEdge,
                                              std::optional<int> maxBytes) {
    const auto c = coder();
    const int limitEdge = std::max(64, maxLongEdge.value_or(screenshotMaxLongEdge));
    const size_t cap = size_t(std::max(16000, maxBytes.value_or(screenshotMaxBytes)));
    const auto header = c.header(bytes);
    if (!header) return std::nullopt;
    const int edge = std::max({header->pixelWidth, header->pixelHeight, 0});
    if (header->type == platform::image::kJpegType && edge > 0 && edge <= limitEdge && bytes.size() <= cap)
        return bytes; // fits: passed through without decoding its pixels
    const auto full = c.decode(bytes);
    if (!full) return std::nullopt;
    int size = edge > 0 && edge < limitEdge ? edge : limitEdge; // never enlarged
    double quality = 0.8;
    std::optional<std::string> best;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto scaled = c.scale(*full, size);
        if (scaled.empty()) return best;
        auto encoded = c.encode(scaled, quality);
        if (!encoded) return best;
        if (encoded->size() <= cap) return encoded;
        if (!best || encoded->size() < best->size()) best = std::move(encoded);
        size = std::max(3 * size, 1280) / 4;
        quality = std::max(std::round((quality - 0.1) * 10) / 10, 0.5);
    }
    return best;
}

void uploadScreenshotResult(std::string bytes, std::string contentType, Done done) {
    if (appKey().empty()) return done({std::nullopt, ScreenshotUploadError::notConfigured()});
    auto input = std::make_shared<const std::string>(std::move(bytes));
    auto prepared = preparedScreenshot(*input);
    auto sent = std::make_shared<const std::string>(prepared ? std::move(*prepared) : *input);
    const std::string type = *sent == *input ? contentType : "image/jpeg";
    postScreenshot(*sent, type, [input, sent, type, done = std::move(done)](ScreenshotUpload first) {
        if (first.address || !first.error->retryable()) return done(std::move(first));
        auto again = [sent, type, done] { postScreenshot(*sent, type, done); };
        if (first.error->kind() != ScreenshotUploadError::Kind::http || first.error->status() != 413)
            return afterPause(again);
        // Too large for the service: a smaller picture goes at once.
        platform::dispatchGlobal(platform::QoS::Utility, [input, again, done] {
            auto smaller = preparedScreenshot(*input, screenshotMaxLongEdge / 2, screenshotMaxBytes / 3);
            if (!smaller) return afterPause(again);
            postScreenshot(std::move(*smaller), "image/jpeg", done);
        });
    });
}

void uploadScreenshot(std::string bytes, std::function<void(std::optional<std::string>)> done,
                      std::string contentType) {
    uploadScreenshotResult(std::move(bytes), std::move(contentType),
                           [done = std::move(done)](ScreenshotUpload u) { done(std::move(u.address)); });
}

namespace testing {
void setSnapshotCoder(SnapshotCoder c) {
    auto& s = snapshotState();
    std::lock_guard g(s.lock);
    s.coder = std::move(c);
}
} // namespace testing

} // namespace orv::Feedback
