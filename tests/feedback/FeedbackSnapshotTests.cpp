// The report's picture: a window captured as the app draws it, the
// preparation's ladder of sizes and qualities, and the upload with its one
// retry, its errors and the address it gives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/ImageCodec.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SecureTextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using Feedback::ScreenshotUpload;
using Feedback::ScreenshotUploadError;
namespace image = platform::image;

namespace {

std::optional<std::string> header(const platform::net::HttpRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return std::nullopt;
}

platform::PixelData flat(int w, int h, uint8_t shade = 120) {
    platform::PixelData px{w, h, std::vector<uint8_t>(size_t(w) * h * 4, shade)};
    for (size_t i = 3; i < px.rgba.size(); i += 4) px.rgba[i] = 255;
    return px;
}

// Noise compresses badly, so a large one stays over small caps.
platform::PixelData noise(int w, int h) {
    platform::PixelData px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.rgba.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        px.rgba[i] = (i % 4 == 3) ? 255 : uint8_t(seed >> 16);
    }
    return px;
}

std::string pngOf(const platform::PixelData& px) { return *platform::Bitmap::fromPixels(px)->pngData(); }

class FeedbackSnapshot : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        Feedback::setIngestKey(std::string(40, 'c'));
        Feedback::setVersion("2.4");
        Feedback::setBuild("311");
        Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
        Feedback::setSession(fake.session());
    }
    std::shared_ptr<std::optional<ScreenshotUpload>> upload(std::string bytes, std::string type = "image/jpeg") {
        auto out = std::make_shared<std::optional<ScreenshotUpload>>();
        Feedback::uploadScreenshotResult(std::move(bytes), std::move(type), [out](ScreenshotUpload u) { *out = u; });
        return out;
    }
    // Lets the pause run out and the retry's request arrive.
    void pass(double seconds) {
        platform::Clock::advance(seconds);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    // A coder that records each attempt and answers with encodings of the
    // given sizes, for pictures whose header says `edge` pixels.
    struct Attempt {
        int size;
        double quality;
    };
    void useLadderCoder(const char* type, int edge, std::vector<size_t> sizes) {
        attempts_ = std::make_shared<std::vector<Attempt>>();
        auto lastSize = std::make_shared<int>(0);
        auto attempts = attempts_;
        Feedback::testing::setSnapshotCoder({
            [type, edge](const std::string&) { return image::Header{type, edge, edge}; },
            [](const std::string&) { return std::optional(flat(1, 1)); },
            [lastSize](const platform::PixelData& px, int s) { *lastSize = s; return px; },
            [attempts, lastSize, sizes](const platform::PixelData&, double q) -> std::optional<std::string> {
                attempts->push_back({*lastSize, q});
                const size_t n = attempts->size() - 1;
                if (n >= sizes.size() || sizes[n] == 0) return std::nullopt;
                return std::string(sizes[n], char('a' + n));
            },
        });
    }
    std::shared_ptr<std::vector<Attempt>> attempts_;
    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
};

TEST_F(FeedbackSnapshot, ErrorsSummariseAndSayWhetherToRetry) {
    struct Row {
        ScreenshotUploadError error;
        const char* summary;
        bool retryable;
    };
    const Row rows[] = {
        {ScreenshotUploadError::http(404), "HTTP 404", false},
        {ScreenshotUploadError::http(0), "HTTP 0", false},
        {ScreenshotUploadError::http(408), "HTTP 408", true},
        {ScreenshotUploadError::http(413), "HTTP 413", true},
        {ScreenshotUploadError::http(429), "HTTP 429", true},
        {ScreenshotUploadError::http(499), "HTTP 499", false},
        {ScreenshotUploadError::http(500), "HTTP 500", true},
        {ScreenshotUploadError::transport("The request timed out."), "network error (The request timed out.)", true},
        {ScreenshotUploadError::notConfigured(), "Feedback.appKey is not set", false},
        {ScreenshotUploadError::badResponse(), "the hub answered without a screenshot id", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.summary(), row.summary);
        EXPECT_EQ(row.error.retryable(), row.retryable) << row.summary;
    }
    EXPECT_EQ(ScreenshotUploadError::http(503), ScreenshotUploadError::http(503));
    EXPECT_NE(ScreenshotUploadError::http(503), ScreenshotUploadError::http(502));
}

TEST_F(FeedbackSnapshot, PreparationWalksDownTheLadderAndKeepsTheSmallest) {
    useLadderCoder(image::kPngType, 3000, {3'000'000, 2'000'000, 1'600'000, 1'700'000, 1'550'000});
    auto out = Feedback::preparedScreenshot("picture");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 1'550'000u); // the smallest, still over the cap
    std::vector<int> sizes;
    std::vector<double> qualities;
    for (const auto& a : *attempts_) sizes.push_back(a.size), qualities.push_back(a.quality);
    EXPECT_EQ(sizes, (std::vector<int>{1600, 1200, 900, 675, 506}));
    ASSERT_EQ(qualities.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(qualities[i], (std::vector<double>{0.8, 0.7, 0.6, 0.5, 0.5})[i], 1e-9);

    // The smaller limits of a second try after the service found it too large.
    useLadderCoder(image::kPngType, 3000, {900'000, 800'000, 700'000, 600'000, 510'000});
    out = Feedback::preparedScreenshot("picture", Feedback::screenshotMaxLongEdge / 2, Feedback::screenshotMaxBytes / 3);
    sizes.clear();
    for (const auto& a : *attempts_) sizes.push_back(a.size);
    EXPECT_EQ(sizes, (std::vector<int>{800, 600, 450, 337, 320}));
    EXPECT_EQ(out->size(), 510'000u);
}

TEST_F(FeedbackSnapshot, PreparationStartsAtThePicturesOwnSizeOrTheLimit) {
    struct Row {
        const char* type;
        int edge;
        std::optional<int> maxEdge, maxBytes;
        size_t firstBytes;
        int firstSize;
        bool passedThrough;
    };
    const Row rows[] = {
        {image::kPngType, 1000, {}, {}, 1000, 1000, false},       // a PNG is always re-encoded, never enlarged
        {image::kJpegType, 1000, {}, {}, 1000, 0, true},          // a fitting JPEG goes as it is
        {image::kJpegType, 1601, {}, {}, 1000, 1600, false},      // one pixel too long
        {image::kJpegType, 0, {}, {}, 1000, 1600, false},         // no size in the header
        {image::kPngType, 3000, 10, {}, 1000, 64, false},          // the long edge's floor
        {image::kPngType, 3000, {}, 100, 15'999, 1600, false},     // the cap's floor: 16000 fits at once
    };
    for (const auto& row : rows) {
        useLadderCoder(row.type, row.edge, {row.firstBytes, 10, 10, 10, 10});
        const std::string input(row.passedThrough ? 1000 : 7, 'p');
        const auto out = Feedback::preparedScreenshot(input, row.maxEdge, row.maxBytes);
        ASSERT_TRUE(out) << row.edge;
        if (row.passedThrough) {
            EXPECT_EQ(*out, input);
            EXPECT_TRUE(attempts_->empty());
            continue;
        }
        ASSERT_EQ(attempts_->size(), 1u) << row.edge;
        EXPECT_EQ(attempts_->front().size, row.firstSize) << row.edge;
    }
}

TEST_F(FeedbackSnapshot, PreparationGivesNothingOnlyWhenNothingWasEncoded) {
    useLadderCoder(image::kPngType, 3000, {0});
    EXPECT_FALSE(Feedback::preparedScreenshot("picture"));
    useLadderCoder(image::kPngType, 3000, {2'000'000, 1'800'000, 0});
    EXPECT_EQ(Feedback::preparedScreenshot("picture")->size(), 1'800'000u); // the best before the failure
    Feedback::testing::setSnapshotCoder({});
    EXPECT_FALSE(Feedback::preparedScreenshot("no picture at all"));
}

TEST_F(FeedbackSnapshot, TheRealCoderPassesAFittingJpegAndReencodesTheRest) {
    const std::string jpeg = *image::encodeJPEG(flat(400, 300), 0.8);
    EXPECT_EQ(Feedback::preparedScreenshot(jpeg), jpeg);
    const auto fromPng = Feedback::preparedScreenshot(pngOf(flat(400, 300)));
    ASSERT_TRUE(fromPng);
    const auto h = image::readHeader(*fromPng);
    EXPECT_EQ(h->type, image::kJpegType);
    EXPECT_EQ(h->pixelWidth, 400); // its own size, not enlarged
    const auto big = Feedback::preparedScreenshot(*image::encodeJPEG(flat(2000, 500), 0.9));
    EXPECT_EQ(image::readHeader(*big)->pixelWidth, 1600);
    EXPECT_EQ(image::readHeader(*big)->pixelHeight, 400);
}

TEST_F(FeedbackSnapshot, AnUploadGoesWithItsHeadersAndGivesTheEscapedAddress) {
    const std::string jpeg = *image::encodeJPEG(flat(64, 48), 0.8);
    auto out = upload(jpeg, "image/png");
    ASSERT_EQ(fake.count(), 1u);
    const auto& r = fake.request(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://feedback.zentrova.com/screenshot");
    EXPECT_EQ(r.timeout, 45);
    EXPECT_EQ(r.body, jpeg); // byte for byte
    EXPECT_EQ(header(r, "Content-Type"), "image/png");
    EXPECT_EQ(header(r, "X-App"), "trovanel");
    EXPECT_EQ(header(r, "X-Purpose"), "debug");
    EXPECT_EQ(header(r, "X-App-Version"), "2.4 (311)");
    EXPECT_FALSE(header(r, "x-fb-key"));
    fake.answer(201, R"({"id":"../reports/x y"})");
    ASSERT_TRUE(*out);
    EXPECT_EQ((*out)->address, "https://feedback.zentrova.com/screenshot/..%2Freports%2Fx%20y");

    out = upload(pngOf(flat(64, 48)), "image/png");
    EXPECT_EQ(image::readHeader(fake.request(0).body)->type, image::kJpegType);
    EXPECT_EQ(header(fake.request(0), "Content-Type"), "image/jpeg");
    fake.answer(201, R"({"id":"0123456789abcdef0123456789abcdef"})");
    EXPECT_EQ((*out)->address, "https://feedback.zentrova.com/screenshot/0123456789abcdef0123456789abcdef");

    // Not a picture: sent as given.
    out = upload("plain words", "text/plain");
    EXPECT_EQ(fake.request(0).body, "plain words");
    EXPECT_EQ(header(fake.request(0), "Content-Type"), "text/plain");
    fake.answer(201, R"({"id":"a"})");
}

TEST_F(FeedbackSnapshot, WithoutAnAppKeyNothingIsSent) {
    Feedback::setAppKey("");
    auto out = upload("bytes");
    ASSERT_TRUE(*out);
    EXPECT_EQ((*out)->error, ScreenshotUploadError::notConfigured());
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(FeedbackSnapshot, RetryableFailuresAreTriedOnceMoreAfterAPause) {
    struct Row {
        long status;
        std::string body;
        std::optional<std::string> transportError;
        ScreenshotUploadError second;
    };
    const Row rows[] = {
        {503, "", std::nullopt, ScreenshotUploadError::http(503)},
        {201, R"({"id":7})", std::nullopt, ScreenshotUploadError::badResponse()},
        {200, R"({"id":""})", std::nullopt, ScreenshotUploadError::badResponse()},
        {200, "not json", std::nullopt, ScreenshotUploadError::badResponse()},
        {0, "", "The request timed out.", ScreenshotUploadError::transport("The request timed out.")},
    };
    for (const auto& row : rows) {
        const std::string jpeg = *image::encodeJPEG(flat(32, 32), 0.8);
        auto out = upload(jpeg);
        for (int attempt = 0; attempt < 2; ++attempt) {
            ASSERT_EQ(fake.count(), 1u) << row.status;
            EXPECT_EQ(fake.request(0).body, jpeg);
            if (row.transportError) fake.fail(*row.transportError);
            else fake.answer(row.status, row.body);
            if (attempt == 1) break;
            ASSERT_NO_FATAL_FAILURE(pass(0.65));
            EXPECT_EQ(fake.count(), 0u); // still waiting
            EXPECT_FALSE(*out);
            ASSERT_NO_FATAL_FAILURE(pass(0.1));
        }
        ASSERT_TRUE(*out) << row.status;
        EXPECT_EQ((*out)->error, row.second);
        ASSERT_NO_FATAL_FAILURE(pass(5));
        EXPECT_EQ(fake.count(), 0u); // never a third request
    }
}

TEST_F(FeedbackSnapshot, FinalFailuresEndAfterOneRequest) {
    for (long status : {404L, 0L, 400L, 302L}) {
        auto out = upload(*image::encodeJPEG(flat(16, 16), 0.8));
        fake.answer(status, "");
        ASSERT_TRUE(*out);
        EXPECT_EQ((*out)->error, ScreenshotUploadError::http(status));
        ASSERT_NO_FATAL_FAILURE(pass(5));
        EXPECT_EQ(fake.count(), 0u);
    }
}

TEST_F(FeedbackSnapshot, TooLargeIsAnsweredAtOnceWithASmallerPicture) {
    const std::string big = pngOf(noise(1800, 1200));
    auto out = upload(big);
    ASSERT_EQ(fake.count(), 1u);
    const auto first = image::readHeader(fake.request(0).body);
    EXPECT_GT(first->pixelWidth, 800);
    fake.answer(413, "");
    ASSERT_TRUE(orvtest::settleOffMainWork()); // no pause
    ASSERT_EQ(fake.count(), 1u);
    const auto& second = fake.request(0);
    const auto h = image::readHeader(second.body);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->type, image::kJpegType);
    EXPECT_LE(std::max(h->pixelWidth, h->pixelHeight), 800);
    EXPECT_LE(second.body.size(), size_t(Feedback::screenshotMaxBytes / 3));
    EXPECT_EQ(header(second, "Content-Type"), "image/jpeg");
    fake.answer(413, "");
    ASSERT_TRUE(*out);
    EXPECT_EQ((*out)->error, ScreenshotUploadError::http(413)); // the second outcome, unchanged
    ASSERT_NO_FATAL_FAILURE(pass(5));
    EXPECT_EQ(fake.count(), 0u);
}

class FeedbackCapture : public FeedbackSnapshot {
protected:
    std::shared_ptr<platform::ui::Window> window(platform::Color fill, std::shared_ptr<platform::ui::View> child = {}) {
        auto w = platform::ui::Window::make({100, 100, 460, 580});
        auto content = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 460, 580});
        content->drawHandler = [fill](platform::ui::View& v, platform::Context& ctx) {
            ctx.setFillColor(fill);
            ctx.fillRect(v.bounds());
        };
        if (child) content->addSubview(child);
        w->setContentView(content);
        return w;
    }
};

TEST_F(FeedbackCapture, AWindowIsCapturedAsItsContentAtTheBackingScale) {
    auto w = window(platform::Color::srgb(0.1, 0.6, 0.2, 1));
    const auto bytes = Feedback::captureWindowSnapshot(w.get());
    ASSERT_TRUE(bytes);
    const auto h = image::readHeader(*bytes);
    EXPECT_EQ(h->type, image::kJpegType);
    EXPECT_EQ(h->pixelWidth, 920); // the content only, no title bar, at scale 2
    EXPECT_EQ(h->pixelHeight, 1160);
    const auto px = image::decode(*bytes);
    const auto mid = px->at(460, 580);
    EXPECT_NEAR(mid[1], 153, 12);
    EXPECT_NEAR(mid[0], 26, 12);
}

TEST_F(FeedbackCapture, ASecretFieldIsCapturedAsItsBulletsOnly) {
    auto capture = [&](const std::string& secret) {
        auto field = std::make_shared<platform::ui::SecureTextField>(platform::Rect{20, 20, 300, 24});
        field->setSecureText(secret);
        return Feedback::captureWindowSnapshot(window(platform::Color::srgb(1, 1, 1, 1), field).get());
    };
    const auto a = capture("hunter22"), b = capture("opensesa"), shorter = capture("pw");
    ASSERT_TRUE(a && b && shorter);
    EXPECT_EQ(*a, *b); // the same bullets whatever the text
    EXPECT_NE(*a, *shorter);
}

TEST_F(FeedbackCapture, AProvidersBytesComeFirstAndNoneFallsBackToTheKeyWindow) {
    auto w = window(platform::Color::srgb(0.9, 0.2, 0.2, 1));
    w->makeKeyAndOrderFront();
    const auto keyPicture = Feedback::captureWindowSnapshot();
    ASSERT_TRUE(keyPicture);
    std::optional<std::string> provided = "from the owner";
    Feedback::setSnapshotProvider([&](auto done) { done(provided); });
    std::optional<std::optional<std::string>> got;
    Feedback::captureSnapshot([&](std::optional<std::string> b) { got = b; });
    EXPECT_EQ(*got, "from the owner");
    provided.reset();
    Feedback::captureSnapshot([&](std::optional<std::string> b) { got = b; });
    EXPECT_EQ(*got, keyPicture);
    w->orderOut();
    EXPECT_FALSE(Feedback::captureWindowSnapshot());
}

TEST_F(FeedbackCapture, NothingLeavesWithoutASend) {
    auto w = window(platform::Color::srgb(0.5, 0.5, 0.5, 1));
    const auto picture = Feedback::captureWindowSnapshot(w.get());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(Feedback::preparedScreenshot(*picture));
    ASSERT_TRUE(FeedbackOutbox::save("{}"));
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(fake.count(), 0u);
}

} // namespace
