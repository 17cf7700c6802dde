#pragma once
// Rendered images compared with reviewed references within a tolerance, so
// a change of font rasterisation does not fail them. With the variable
// `updateSwitch` set to 1 (ORV_UPDATE_KIT_REFERENCES for the kit) the image
// becomes the new reference; every run leaves the image in `outDir` for a
// person to look at.
#include <string>

#include "platform/graphics/Bitmap.hpp"

namespace orvtest {

// Fails when the images differ in size, on average by more than 2 levels a
// channel, or in more than 1.5% of pixels by more than 64 levels.
void expectLooksLike(const platform::Bitmap& actual, const std::string& referenceDir, const std::string& name,
                     const std::string& outDir,
                     const char* updateSwitch = "ORV_UPDATE_KIT_REFERENCES");

} // namespace orvtest
