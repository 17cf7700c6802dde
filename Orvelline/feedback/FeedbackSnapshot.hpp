#pragma once
// The picture a report may carry: a window of this app captured as JPEG,
// prepared within a long-edge and a byte limit, and uploaded to the service's
// "/screenshot" with one retry. Captures run on the main thread; preparation
// and uploads off it.
#include <functional>
#include <optional>
#include <string>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/ImageCodec.hpp"

namespace platform::ui {
class Window;
}

namespace orv::Feedback {

inline constexpr int screenshotMaxLongEdge = 1600;  // pixels
inline constexpr int screenshotMaxBytes = 1500000;

// A source of the picture that takes precedence over capturing a window;
// empty in the app. It answers on the main thread.
using SnapshotProvider = std::function<void(std::function<void(std::optional<std::string> bytes)> done)>;
SnapshotProvider snapshotProvider();
void setSnapshotProvider(SnapshotProvider provider);

class ScreenshotUploadError {
public:
    enum class Kind { http, transport, notConfigured, badResponse };
    static ScreenshotUploadError http(long status) { return {Kind::http, status, {}}; }
    static ScreenshotUploadError transport(std::string message) { return {Kind::transport, 0, std::move(message)}; }
    static ScreenshotUploadError notConfigured() { return {Kind::notConfigured, 0, {}}; }
    static ScreenshotUploadError badResponse() { return {Kind::badResponse, 0, {}}; }
    Kind kind() const { return kind_; }
    long status() const { return status_; }
    // One line for the report's bundle.
    std::string summary() const;
    // Whether a second request may succeed.
    bool retryable() const;
    friend bool operator==(const ScreenshotUploadError&, const ScreenshotUploadError&) = default;

private:
    ScreenshotUploadError(Kind kind, long status, std::string message)
        : kind_(kind), status_(status), message_(std::move(message)) {}
    Kind kind_;
    long status_;
    std::string message_;
};

// The stored picture's address, or why there is none.
struct ScreenshotUpload {
    std::optional<std::string> address;
    std::optional<ScreenshotUploadError> error;
};

// The provider's bytes, else the key window's picture; none without either.
// Main thread; `done` is called there.
void captureSnapshot(std::function<void(std::optional<std::string> bytes)> done);
// The window's content view (the key window without one) drawn at its
// backing scale, as JPEG at 0.8. Main thread.
std::optional<std::string> captureWindowSnapshot();
std::optional<std::string> captureWindowSnapshot(const platform::ui::Window* window);

// The bytes themselves when they are a JPEG within both limits, else a JPEG
// re-encoded at most five times, each smaller, the first that fits or the
// smallest; none for no readable picture. Limits default to the statics; a
// long edge below 64 acts as 64, a cap below 16000 as 16000.
std::optional<std::string> preparedScreenshot(const std::string& bytes, std::optional<int> maxLongEdge = std::nullopt,
                                              std::optional<int> maxBytes = std::nullopt);

// Uploads the picture, at most two requests: a 413 is answered with a
// smaller picture at once, other retryable failures after 0.7 s on the run
// loop's clock. `done` is called off the main thread.
void uploadScreenshotResult(std::string bytes, std::string contentType, std::function<void(ScreenshotUpload)> done);
void uploadScreenshot(std::string bytes, std::function<void(std::optional<std::string> address)> done,
                      std::string contentType = "image/png");

// Test code only.
namespace testing {
// How pictures are read, scaled and encoded; empty members use the real one.
struct SnapshotCoder {
    std::function<std::optional<platform::image::Header>(const std::string& bytes)> header;
    std::function<std::optional<platform::PixelData>(const std::string& bytes)> decode;
    std::function<platform::PixelData(const platform::PixelData&, int maxLongEdge)> scale;
    std::function<std::optional<std::string>(const platform::PixelData&, double quality)> encode;
};
void setSnapshotCoder(SnapshotCoder coder);
} // namespace testing

} // namespace orv::Feedback
