#pragma once
// The settings self test's shared helper: the blank-picture test renderers use.
#include "platform/graphics/Bitmap.hpp"

namespace orv::SettingsSelfTest {

// Distinct colours among the pixels at every third column and row from
// (0, 0), each told apart by red, green, blue and alpha to two decimals;
// 0 for a bitmap without pixels.
int distinctColors(const platform::Bitmap& bitmap);

} // namespace orv::SettingsSelfTest
