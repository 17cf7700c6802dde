#pragma once
// The plain values the battery area passes around, and the texts derived
// from them: one reading of the Mac's own battery, one accessory's charge,
// and a complete reading of both. Every text here is what the person sees,
// word for word. Absent fields mean the source did not report them (never
// zero); whole numbers round half away from zero.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/intl/Calendar.hpp"

namespace orv {

using TextRow = std::pair<std::string, std::string>; // label, value

struct MacBattery {
    int percent = 0;
    bool isCharging = false;
    bool isPluggedIn = false;
    bool isFullyCharged = false;
    std::optional<int64_t> minutesRemaining; // absent while estimating or on external power
    std::optional<int64_t> cycleCount;
    std::optional<int64_t> healthPercent; // at most 100
    std::optional<std::string> condition; // "Normal" or "Service recommended"
    std::optional<double> temperatureC;
    std::optional<int64_t> minutesToFull; // 1 to 1439, only while charging
    std::optional<double> packWatts;      // positive while charging
    std::optional<int64_t> adapterWatts;
    std::optional<double> inputWatts;
    std::optional<double> systemWatts;
    bool chargeThermallyLimited = false;
    std::optional<int64_t> designCycles;
    std::optional<int64_t> notChargingReason; // present only when nonzero
    bool lowPowerMode = false;
    std::optional<int64_t> chargerInhibitReason; // present only when nonzero

    bool operator==(const MacBattery&) const = default;

    bool chargeInhibited() const { return notChargingReason || chargerInhibitReason; }
    // "1h 54m", "54m", "2h".
    static std::string durationText(int64_t minutes);
    // ("Until full", …) while charging, ("Time remaining", …) on battery.
    std::optional<TextRow> timeRow() const;
    // One decimal below 9.95 W, whole above; always a "." decimal point.
    static std::string wattText(double watts);
    std::optional<std::string> powerText() const;
    std::vector<TextRow> powerRows() const;
    std::optional<std::string> cyclesText() const;
    std::string stateText() const;
};

struct BTDevice {
    std::string name;
    std::optional<int> main;
    std::optional<int> left;
    std::optional<int> right;
    std::optional<int> caseLevel;
    std::optional<std::string> category;
    std::optional<int> lastLevel;
    std::optional<double> lastAt; // seconds since 1970
    bool charging = false;
    bool connected = true;
    bool inCase = false;
    std::optional<std::string> inCasePart;

    bool operator==(const BTDevice&) const = default;

    // The level of an accessory that does not report one.
    static constexpr int unreported = -1;

    bool silent() const { return !hasAnyLevel(); }
    bool hasAnyLevel() const { return main || left || right || caseLevel; }
    // "–" for any negative level, else "n%".
    static std::string barText(int level);
    // main, else the lower earbud; never the case.
    std::optional<int> wearableLevel() const;
    bool isChargingCase() const;
    // The levels, or for a silent accessory why not (with the last report
    // and the Bluetooth permission hint).
    std::string detailText() const;
    // "at 3:05pm", "yesterday at 9am", "on Mar 4 at 10:30am", in the
    // system's zone; `calendar` decides the days.
    static std::string whenText(double moment, double now,
                                const platform::intl::Calendar& calendar = platform::intl::Calendar());

    // The symbol for this accessory, from its name, earbud levels and kind.
    std::string symbolName() const;
    // The symbol for AirPods or their case, by name.
    static std::optional<std::string> airpodsSymbol(const std::string& name);
    // The first name the system can draw; "dot.radiowaves.right" when none.
    static std::string firstExisting(const std::vector<std::string>& names);
    // A kind or a name that has a battery of its own (BluetoothProbe.cpp).
    static bool hasOwnBattery(const std::optional<std::string>& minorType, const std::string& name);
};

struct BatteryReading {
    std::optional<MacBattery> mac; // absent on a Mac without a battery
    std::vector<BTDevice> devices;
    double fetchedAt = 0; // seconds since 1970

    bool operator==(const BatteryReading&) const = default;
    // No Mac battery, no devices, taken now.
    static BatteryReading empty();
};

} // namespace orv
