#pragma once
// Connected accessories beside the Mac's battery: a row of columns, each a
// device symbol over its charge number with an optional mark before the
// number and an optional low pill around it; and the one-line form that
// appends one device (symbol, bolt, number) to an item's picture. Main
// thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BatteryLook {

struct DeviceColumn {
    std::string symbol; // a device symbol name ("laptopcomputer" for the Mac)
    int percent = 0;    // negative: not reported, shown "–"
};

// 22 points tall, columns 5 points apart; the first column's mark is
// `macMark` when given (else its `columnMarks` entry, and the prefix before
// its number). Marks are drawn at the number's cap height, centred on its
// ink. Untinted, it is a template in the label colour.
platform::Image deviceColumns(const std::vector<DeviceColumn>& columns, const std::string& macPrefix = {},
                              const std::optional<platform::Image>& macMark = std::nullopt,
                              const std::map<int, platform::Image>& columnMarks = {},
                              const std::optional<platform::Color>& markColor = std::nullopt,
                              const std::optional<platform::Color>& tint = std::nullopt,
                              std::optional<int> lowBelow = std::nullopt);

// `image` followed by the device's symbol, a bolt while charging, and its
// number in the bar's type.
platform::Image appendingDevice(const platform::Image& image, const std::string& symbol, int percent,
                                bool charging = false, const std::optional<platform::Color>& tint = std::nullopt);

} // namespace orv::BatteryLook

namespace orv::BluetoothLook {

// `image` with "+" and the count after it, 5 points on, on its bottom edge;
// never a template (the caller decides).
platform::Image withMore(const platform::Image& image, int count,
                         const platform::Color& color = platform::Color::black());

} // namespace orv::BluetoothLook
