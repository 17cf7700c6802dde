#pragma once
// The seats of the app's own status items and where those items sit.
//
// A seat is the number the system stores under "NSStatusItem Preferred
// Position " + autosave name in the app's defaults; a larger seat sits
// further left, and an item created with none lands at the far left, behind
// the always-hidden divider. The seats follow a fixed ladder around the
// divider's seat; each divider is welded to its marker one gap away; the logo
// stays right of the main divider; and on a notched display no control may
// sit in the camera housing's dead zone, where it is neither drawn nor
// clickable.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv::OwnItems {

using Seats = std::map<std::string, double>;

struct Rung {
    std::string name;
    double offset = 0; // from the divider's seat
};

// Seat ladder ---------------------------------------------------------------

// Leftmost first: the always-hidden divider down to the combined item.
extern const std::vector<Rung> positionLadder;
// Right end of the bar to the left: the order of creation in a rebuild.
extern const std::vector<std::string> canonicalOrder;
inline constexpr double defaultSeparatorPosition = 908;
// From macOS 27 the menu-bar agent moves what does not fit into its overflow
// menu, leftmost first: a fresh logo takes this seat, right of every other
// app's item and left of the system's own.
inline constexpr double rightEndLogoSeat = 300;
extern const std::vector<std::string> readoutNames;
extern const std::set<std::string> neverHandDraggable; // the two dividers
extern const std::set<std::string> neverMarkable;      // the logo and the toggle
inline constexpr const char* seatSnapshotKey = "orvellineSeatSnapshot";
inline constexpr const char* draggedKeysKey = "orvellineDraggedKeys";

// A name's offset on the ladder; nothing for a name not on it.
std::optional<double> ladderOffset(const std::string& name);

enum class RebuildPhase { snapshot, teardown, restore, create };
const char* rawValue(RebuildPhase phase);
extern const std::vector<RebuildPhase> rebuildPhaseOrder;

// Seeds one item's seat before its status item exists: the remembered
// snapshot seat, else the ladder's. Nothing when a seat is stored or the name
// is neither remembered nor on the ladder. Returns the seat written.
std::optional<double> ensureSeat(const std::string& name);
std::optional<double> seatToSeed(const std::string& name, std::optional<double> current,
                                 std::optional<double> snapshot, double anchor);
// Writes the ladder seats of every item the person did not place by hand;
// no anchor: the divider's seat, else 908.
void seedPositions(std::optional<double> anchor = std::nullopt);
std::vector<std::pair<std::string, double>> seededPositions(double anchor);
// Logo and toggle back onto their rungs, whatever the marks say.
void forceSeedControlSeats(std::optional<double> anchor = std::nullopt);

Seats currentSeats();
void snapshotSeats();
Seats storedSnapshot();
Seats eatenSeats(const Seats& current, const Seats& snapshot);
// Writes the snapshot's seats that went missing back; their names, sorted.
std::vector<std::string> restoreEatenSeats();
// Snapshot, teardown, restore, create: seats a teardown dropped are back
// before anything is created. Returns the names restored.
std::vector<std::string> rebuildPreservingSeats(const std::function<void()>& teardown,
                                                const std::function<void()>& create);
bool restoreIsLoadBearing(const std::vector<RebuildPhase>& phases);

// Hand-placed marks: the two dividers always count as placed by the person.
std::set<std::string> userPlacedKeys();
std::set<std::string> draggedKeys();
void markDragged(const std::vector<std::string>& names);
void forgetDragged();
std::vector<std::string> scrubImpossibleDragMarks();
// Every stored "NSStatusItem Preferred Position orvelline." key.
std::vector<std::string> savedPositionKeys();
void forgetSavedPositions();

// Divider pairs ------------------------------------------------------------

struct DividerPair {
    std::string spacer; // the divider
    std::string marker;
};
extern const std::vector<DividerPair> dividerPairs;
// Welded: spacer seat = marker seat + gap (the spacer sits left of its marker).
inline constexpr double dividerPairGap = 28;
// Spacer name to [spacer seat, marker seat] as each pair last stood welded.
inline constexpr const char* weldedPairsKey = "orvellineWeldedPairs";

std::optional<std::pair<double, double>> pairedSeats(std::optional<double> spacerSeat,
                                                     std::optional<double> markerSeat, bool movedSpacer, double gap);
struct Welded {
    Seats seats;
    std::vector<std::string> fixed;
};
Welded weldedSeats(const Seats& seats, double gap, double logoOffset = -2);
Seats controlSeats(double anchor, const std::vector<Rung>& ladder);
Seats settleOnce(const Seats& seats, const std::vector<Rung>& ladder, bool weldLogo, bool forceControls);
// Welds both pairs; a spacer moved off a marker that stayed (by the seats
// the pair last stood welded at) takes its marker along instead.
std::vector<std::string> enforceDividerPairs();
// Remembers the pairs that stand welded now (written only when one changed):
// a pair seeded at its items' first creation is known as welded from then.
void noteDividerWelds();
std::vector<std::string> repairDividerPairs(const std::set<std::string>& movedNames);
std::set<std::string> withPartners(const std::set<std::string>& names);

struct SeatMove {
    std::string name;
    double from = 0;
    double to = 0;
    friend bool operator==(const SeatMove&, const SeatMove&) = default;
};
std::vector<SeatMove> carriedReadouts(double newLogo, double oldDivider,
                                      const std::vector<std::pair<std::string, double>>& readouts, double gap);

// The notch and the bar strips -----------------------------------------------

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
// Their seats while they stand there (the person's, then the one behind the
// curtain): a display setup's saved seats keep the person's (main thread).
extern std::vector<SeatMove> standingAside;

std::optional<NotchGap> notchGap();
// The laptop screen with its notch is the only display.
bool isPortableMode();
bool inNotch(double x, double width, double y, const NotchGap& gap);
bool anyOwnItemInNotch(const std::vector<PlacedItem>& census, const std::optional<NotchGap>& gap);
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
