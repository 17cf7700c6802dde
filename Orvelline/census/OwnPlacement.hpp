#pragma once
// Where the own items sit: the notch's dead zone, who gives way so the logo
// fits beside it, the bar strips of each display and the placement verdict
// of one reading of the bar.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv::OwnItems {

using SeatMove = SeatStore::SeatMove;

// The height of the strip at the top of each display that counts as its bar.
inline constexpr double barStripHeight = 44;
inline constexpr const char* logoOpensRowsKey = "logoOpensRowsOnLaptop";

struct NotchGap {
    double minX = 0;    // right edge of the auxiliary top-left area
    double maxX = 0;    // left edge of the auxiliary top-right area
    double barYMin = 0; // top of that display's bar, item coordinates
    double barYMax = 0; // barYMin + 44
};

enum class PlacementVerdict { placed, parked, notched, logoUnreachable };

// The last sentence about the own items' placement for the person (main thread).
extern std::string parkedNote;
// Which icons stepped behind the curtain to give the logo room beside the
// notch, while they stand there (main thread).
extern std::string roomNote;
// Their seats while they stand there are the seat store's (SeatStore.hpp).

std::optional<NotchGap> notchGap();
// The laptop screen with its notch is the only display.
bool isPortableMode();
bool inNotch(double x, double width, double y, const NotchGap& gap);
// Another display is extended beside the notched one (a mirror is no bar of
// its own).
bool isExtendedBesideNotch();
// On such a setup the item lies wholly in the notch's dead zone: crowded
// there by the icons right of it, as before any collapse, not pushed off the
// bar by one; a reseat would not make room.
bool crowdedUnderNotch(const PlacedItem& item);
bool anyOwnItemInNotch(const std::vector<PlacedItem>& census, const std::optional<NotchGap>& gap);
// The notch a place on the bar lies under, even partly (on that notch's
// display's bar); nothing when the place is clear of every notch.
std::optional<NotchGap> notchUnder(const platform::Rect& place);
// Where on one reading of the bar the toggle lands once it follows the
// divider to `toggleSeat`: right of the divider, and left of the first own
// item right of it seated below `toggleSeat` (or the bar's right end). Other
// applications' seats are not read, so the toggle may land anywhere in that
// span. Nothing without the divider on the bar.
std::optional<platform::Rect> toggleFollowSpan(const std::vector<BarItem>& items, double toggleSeat);
// The seat an own control item of the census goes by: the divider, the
// always-hidden divider, the logo or the toggle; nothing for readouts.
std::optional<std::string> autosaveName(const PlacedItem& item);
std::optional<double> notchTarget(double margin);
std::optional<double> notchShift(double leftmostSeat, std::optional<double> targetPos);
bool notchLandingIsGood(double aimedX, double target, double tolerance = 120);
std::vector<std::string> uniqueSeatNames(const std::vector<std::string>& names);
struct NotchClearing {
    std::vector<SeatMove> moved;
    std::string summary;
};
NotchClearing clearNotch(const std::vector<PlacedItem>& census, double margin);
// Who gives way so the logo sits wholly right of the notch. `room` is the
// bar from the notch's right edge (plus margin) to the bar's right end;
// `span` the width the logo and everything right of it take now. Takers in
// bar order, nearest the logo first. The app's own readouts go first: they
// are seated behind the curtain. When that is not enough, the other apps'
// items the person keeps shown go next, nearest the logo first: the curtain's
// own seats move right past them, so no other app is touched. They go only
// when that makes the logo fit, and never past a system item.
struct RoomTaker {
    enum class Kind {
        readout,   // one of the app's own readouts
        control,   // the app's own toggle or marker: it moves with the logo
        keptShown, // another app's item on the Main Stage
        system,    // macOS's own: never passed
    };
    std::string name;
    double width = 0;
    Kind kind = Kind::keptShown;
};
struct GivingWay {
    std::vector<std::string> names;  // own readouts, in the order they give way
    std::vector<std::string> passed; // other apps' items the curtain's seats pass
    double passedTo = 0;             // census reading: right edge of the last item passed
    bool fits = false;               // the logo fits once they have
    friend bool operator==(const GivingWay&, const GivingWay&) = default;
};
GivingWay giveWayForLogo(double room, double span, const std::vector<RoomTaker>& takers);
// The same read off one census of the notched bar: the items right of the
// logo, nearest it first. Nothing when there is no notch or no logo.
std::optional<GivingWay> giveWayForLogo(const std::vector<PlacedItem>& census, double margin);
// Whether the items that gave way (own readouts by identifier, other apps'
// by short name, each with the width it took on the bar then) fit right of
// the notch again: the logo moves left by their widths (the census's when
// wider) and the bar's spacing, and keeps `margin` to the notch.
bool roomForGivenWay(const std::vector<PlacedItem>& census, const std::vector<std::pair<std::string, double>>& given,
                     double margin);
// Moves the divider, toggle and logo seats by one shift so the divider lands
// just right of `x` (the right edge of the last item passed); returns the
// moves, empty when the bar's stored places cannot bracket the spot.
std::vector<SeatMove> seatControlsRightOf(const std::vector<PlacedItem>& census, double x);
// Seats the named readouts left of the divider, behind the curtain; returns
// the moves so they can be put back.
std::vector<SeatMove> seatBehindCurtain(const std::vector<std::string>& names);
void restoreSeats(const std::vector<SeatMove>& moves);
bool logoOpensRows(bool portable, std::optional<bool> setting);

// The bar bands of the connected displays in global coordinates (top-left
// origin), each 44 points tall: the whole width of a display, or on a notched
// one the areas left and right of the camera housing. A band that starts at
// the display's left edge reaches 10000 points further left, so items pushed
// off the left edge still count as on the bar.
std::vector<platform::Rect> barBands();
bool atBarHeight(double y);
// True when the frame has a positive width and meets some bar band: false in
// the notch's dead zone and below every bar (a parked item).
bool onABar(const platform::Rect& frame);
bool onABar(const platform::Rect& frame, const std::vector<platform::Rect>& bands);

// Placement predicates of one reading of the bar: nothing when the bar
// cannot be judged.
std::optional<bool> clusterPlaced(const std::vector<BarItem>& items);
std::optional<bool> logoReachable(const std::vector<BarItem>& items);
std::optional<bool> dividerHidesNothing(const std::vector<BarItem>& items);
PlacementVerdict placementVerdict(bool onBar, std::optional<bool> logoReachable, bool clusterNotched);
bool isCollapseSpiral(bool collapsed, int visibleSideOffBar);
bool isOffBarRepairOwed(bool onBar, double x, bool collapsed);

} // namespace orv::OwnItems
