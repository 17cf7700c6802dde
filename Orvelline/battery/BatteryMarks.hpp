#pragma once
// The small marks beside the battery number: two upright bars while the
// charge is held, a flat lid bar while the Mac runs with its lid closed, a
// bolt beside a charging number; which status marks a column shows; the
// pause styles the design ballots compare; and the measure of how the held
// mark sits against the digits. Marks are filled in the colour given and are
// never templates. Main thread only.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BatteryLook {

enum class Mark { clamshellLid, pausedCharging };

enum class PauseStyle { applyFill, applyCircle, applyCircleOutline, drawnMatched, drawnLight };
inline constexpr PauseStyle allPauseStyles[] = {PauseStyle::applyFill, PauseStyle::applyCircle,
                                                PauseStyle::applyCircleOutline, PauseStyle::drawnMatched,
                                                PauseStyle::drawnLight};
std::string_view rawValue(PauseStyle s);
std::string_view title(PauseStyle s);
std::optional<std::string_view> symbol(PauseStyle s); // none for the drawn styles
std::optional<PauseStyle> pauseStyleNamed(std::string_view raw);

// `capHeight` is that of the font the mark stands beside.
platform::Image pausedChargingMark(double capHeight, const platform::Color& color);
// The two-bar clamshell form; not unsupervised, it is the paused mark.
platform::Image clamshellMark(bool unsupervised, double capHeight, const platform::Color& color);
platform::Image clamshellLidMark(bool unsupervised, double capHeight, const platform::Color& color);
platform::Image chargingBoltMark(double capHeight, const platform::Color& color);

// The lid bar (when the lid is closed and its mark is switched on), then the
// paused bars (when the held mark is on).
std::vector<Mark> columnMarks(bool pausedMarkOn, bool clamshellShowing, bool clamshellSwitch);
// Side by side, vertically centred, 2 points apart; one comes back as it is.
std::optional<platform::Image> joinedMarks(const std::vector<platform::Image>& marks);

platform::Image pauseMark(PauseStyle style, double height, const platform::Color& color,
                          platform::FontWeight weight = platform::FontWeight::Semibold);
platform::Image pauseBars(double height, double barW, double gap, const platform::Color& color);

// The bar width and gap of the system's pause symbol at a height, measured
// once per height (a failed measure included).
struct PauseGeometry {
    double barW = 0;
    double gap = 0;
    bool operator==(const PauseGeometry&) const = default;
};
std::optional<PauseGeometry> applePauseGeometry(double height);
int pauseGeometryScans(); // measurements drawn so far

// How far, in device pixels at scale 2, the digits' centre lies above the
// held bars' centre in a column sample at 76 %; none when it cannot measure.
// Printing says what it found or why it could not.
std::optional<double> markCentreDelta(bool printing = false);
bool markCentreReport();
// Free device pixels above and below the bars against the digits' ink, from
// the last successful measure; (0, 0) before one.
std::pair<int, int>& markCentreSplit();

} // namespace orv::BatteryLook
