#pragma once
// Warnings when the charger does not keep up: a judgement of each battery
// reading (ChargeAssessor), the charge limit in force (ChargeLimit, read
// from `pmset -g battlimit` with a short cache) and the warden that posts,
// restates and clears one user notification. A Mac held above its charge
// limit is told apart from a fault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct MacBattery;

struct ChargeHealth {
    enum class Kind { slow, losing, aboveLimit, unknown, unplugged, full, good };
    Kind kind = Kind::unknown;
    // Payloads; a case's unused ones stay 0 so equality compares the case's own.
    double inW = 0;
    int ratedW = 0;
    double toPackW = 0;
    double needsW = 0;
    double lossW = 0;
    int limit = 0;

    static ChargeHealth slow(double inW, int ratedW, double toPackW) {
        return {Kind::slow, inW, ratedW, toPackW, 0, 0, 0};
    }
    static ChargeHealth losing(double inW, double needsW, double lossW) {
        return {Kind::losing, inW, 0, 0, needsW, lossW, 0};
    }
    static ChargeHealth aboveLimit(int limit, double lossW) { return {Kind::aboveLimit, 0, 0, 0, 0, lossW, limit}; }
    static ChargeHealth of(Kind k) { return {k}; }

    friend bool operator==(const ChargeHealth&, const ChargeHealth&) = default;
    bool isTrouble() const { return kind == Kind::slow || kind == Kind::losing; }
    // The notification's title and text; empty for untroubled cases.
    std::string headline() const;
    std::string body(int percent) const;
};

namespace ChargeAssessor {
// Pure; allocates nothing. `holdingOnPurpose`: the system declares a hold
// (a not-charging reason); `chargeInhibited`: a not-charging or
// charger-inhibit reason is reported.
ChargeHealth assess(bool plugged, int percent, std::optional<double> packWatts, std::optional<double> inputWatts,
                    std::optional<int64_t> adapterWatts, bool thermallyLimited, bool holdingOnPurpose,
                    bool chargeInhibited, std::optional<int> chargeLimit);
} // namespace ChargeAssessor

namespace ChargeLimit {
inline constexpr double cacheSeconds = 300;
// The lowest limit in force; answers from a cache younger than 300 s, else
// runs pmset (any thread; callers wait for one run).
std::optional<int> current();
// The lowest "chargeSocLimitSoc = N" from 50 to 100, or nothing.
std::optional<int> parse(std::string_view text);
// Tests: forgets the cached answer.
void forgetForTests();
} // namespace ChargeLimit

class ChargeWarden {
public:
    static ChargeWarden& shared();
    static constexpr int confirmationsNeeded = 3;
    static constexpr double restateAfter = 1800;
    static constexpr const char* noticeId = "orvelline.charge-health";
    static constexpr const char* category = "CHARGE_HEALTH";
    static constexpr const char* enabledKey = "batteryChargeWarning";

    // "batteryChargeWarning": a stored Boolean gives its value, anything else reads on.
    static bool isEnabled();
    // Main thread: weighs the newest reading's judgement.
    void consider(const ChargeHealth& health, int percent);

    // The "--charge-report" text for this Mac, and for one reading (none:
    // no battery) with the limit in force when charging is inhibited.
    static std::string reportRows();
    static std::string reportRow(const std::optional<MacBattery>& reading, std::optional<int> chargeLimit);
    // "--charge-selftest"'s first half: prints its checks, true when all passed.
    static bool selftest();

    int consecutiveBad = 0;
    ChargeHealth posted;
    std::optional<double> postedAt; // wall seconds
    std::optional<int> percentWhenPosted;
    bool askedForPermission = false;

    // Tests: the warden as a fresh process has it.
    void resetForTests() { *this = ChargeWarden(); }

private:
    void post(const std::string& title, const std::string& body);
};

} // namespace orv
