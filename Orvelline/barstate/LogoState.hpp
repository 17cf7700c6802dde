#pragma once
// The logo button's state that the concealment's own passes raise while they
// open and close the curtain by machine. Main thread only.
namespace orv::LogoState {

// While raised no hint is shown (machine-made opens and closes).
inline bool quiet = false;

} // namespace orv::LogoState
