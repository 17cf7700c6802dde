#pragma once
// Screen-capture facts of the item photographs. So far: the Screen Recording
// preflight and the verdict on the last capture judged in this run.
#include <optional>

namespace orv::GlyphCapture {

// Whether this process holds the Screen Recording grant; never prompts.
bool checkbox();
// None until a capture was judged in this run; true when the last judged
// capture showed real content, false when it came back blank.
std::optional<bool> lastCaptureOK();
void noteCaptureJudged(bool real);

} // namespace orv::GlyphCapture
