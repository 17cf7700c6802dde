#include "Orvelline/bar/GlyphCapture.hpp"

#include <mutex>

#include "platform/privacy/Privacy.hpp"

namespace orv::GlyphCapture {
namespace {
std::mutex gMu;
std::optional<bool> gLastOK; // guarded by gMu
} // namespace

bool checkbox() { return platform::privacy::screenCaptureAllowed(); }

std::optional<bool> lastCaptureOK() {
    std::lock_guard lk(gMu);
    return gLastOK;
}

void noteCaptureJudged(bool real) {
    std::lock_guard lk(gMu);
    gLastOK = real;
}

} // namespace orv::GlyphCapture
