#pragma once
// The macOS 27 button-side tidy: drags icons to their side of the logo
// button while nobody uses the Mac. Its passes are not built on this system
// yet, so it never runs and has nothing to learn from an opened curtain.
namespace orv::ButtonSide27 {

inline bool tidying = false;
inline bool isRunning() { return false; }
inline void noteCurtainOpened() {}

} // namespace orv::ButtonSide27
