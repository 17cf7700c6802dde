#pragma once
// The one settings window: a sidebar of ten panes and a scrolling pane area
// in which the chosen pane is built afresh on a tall canvas and trimmed to
// its content; the remembered pane, the window-level timers and the open
// flag others read. The same controller serves the offscreen pane renders,
// and holds the one view-to-bitmap capture and the width a board gets
// inside a pane. Main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/TableView.hpp"

namespace platform {
class Defaults;
}
namespace platform::ui {
class Control;
class MenuItem;
class Popover;
class ScrollView;
class TextField;
class View;
class Window;
} // namespace platform::ui

namespace orv {

struct QVMenuSection;
struct Rule;
struct SyncHealth;
class ClockDropdownPreview;
class PaneFlow;
class DesignGallery;
class ReadoutGallery;
struct ReadoutModule;

namespace MenuKitBridge {
class MKPopUp;
}

class SettingsWindowController {
public:
    // Marks a one-line prose label that must never be cut short.
    static inline const std::string proseOneLine = "prose.oneline";

    // The pane area's width at the default window size (960 pt content less
    // the 176 pt sidebar and its 1 pt rule).
    static constexpr double defaultPaneWidth = 783;
    static constexpr double sidebarAndRule = 177;

    static SettingsWindowController& shared();

    // The panes in sidebar order.
    enum class Pane { general, icons, arrangement, clock, combined, weather, battery, metrics, rules, account };
    static const std::vector<Pane>& allPanes();
    // The sidebar title, also the stored remembered pane.
    static std::string rawValue(Pane pane);
    static std::string symbolName(Pane pane);
    // Exactly one of the ten raw values, else none.
    static std::optional<Pane> paneFromRawValue(const std::string& raw);
    // A raw value compared ignoring case ("clock", "Combined"), else none.
    static std::optional<Pane> paneNamed(const std::string& name);

    static inline const std::string lastPaneKey = "settingsLastPane";
    // From the end of `show` until the window closes.
    static inline bool isOpenNow = false;
    // What the last render found below the pane, none when nothing.
    static inline std::optional<std::string> lastLayoutOverflow;
    static constexpr double canvasHeight = 4000;
    static constexpr double contentWidth = 960, contentHeight = 680, sidebarWidth = 176;

    // The remembered pane in `defaults`; General when none or no pane's name.
    static Pane rememberedPane(platform::Defaults& defaults);
    // The stored remembered pane's name, or the one on its way to the store.
    std::optional<std::string> storedPaneName() const;
    // Waits until the remembered pane chosen so far is stored (tests, quitting).
    static void finishPaneWrites();

    // Opens the window on `pane`, or on the remembered pane.
    void show(std::optional<Pane> pane = std::nullopt);
    // The app's main window: the remembered pane, or Menu Bar Items the
    // very first time.
    void showMainWindow();
    // Builds the current pane afresh into the container.
    void renderPane();
    // Built once, on the first show or by an offscreen render.
    void build();
    // The window exists and shows.
    bool isOpen() const;

    // The pane shown or about to be shown, and the view each render fills.
    Pane current = Pane::general;
    std::shared_ptr<platform::ui::View> container;
    std::shared_ptr<platform::ui::TableView> sidebar;
    std::shared_ptr<platform::ui::ScrollView> paneScroll;
    std::shared_ptr<platform::ui::View> bypassViewport;
    // Render mode: a fixed viewport, no frame autosave; set before `build`.
    bool bypassScrollForRender = false;
    // The height the last render used (content and margin, at most 4000).
    double lastPaneHeight = 0;
    // Builds in place of the current pane's builder (tests).
    std::function<void(platform::ui::View& canvas)> builderOverride;
    // Renders since the start (tests read how many a change caused).
    uint64_t renderCount = 0;
    // False when the last render's pane has no builder yet (an empty pane).
    bool lastPaneBuilt = true;
    // The pane the last render built; none once the window closed.
    std::optional<Pane> renderedPane_;
    // A render asked for while a pop-up of this window was open: made once it closes.
    bool renderWaitsForPopUp_ = false;
    // The rules' holds of the readouts the last render showed (`ruleHoldsNow`):
    // a readout pane is built again when they change.
    std::string renderedHolds_;

    // The preview ticker's fields and their sources; pairs whose field left
    // the view tree are dropped at each render.
    std::vector<std::pair<std::weak_ptr<platform::ui::TextField>, std::function<std::string()>>> previewSources;
    std::optional<uint64_t> previewTimer;
    // Timers that watch for a fresh privacy grant; stopped when the window closes.
    std::optional<uint64_t> calendarVerifyTimer, accessVerifyTimer, screenVerifyTimer;
    // The Battery pane's power-mode line.
    std::weak_ptr<platform::ui::TextField> powerStatusLabel;
    // One tick of the preview ticker.
    void tickPreviews();

    // The General pane's update line: the last sentence, and the label of
    // the pane shown now.
    std::optional<std::string> updateLine;
    std::weak_ptr<platform::ui::TextField> updateStatusField;
    void setUpdateLine(const std::string& line);
    void checkForUpdates();
    // The General pane's buttons.
    void openPermissionWizard();
    void openConnections();
    void openAccountPane();

    // The window's delegate and the sidebar's.
    void sidebarSelectionChanged();
    void windowDidResize();
    void windowWillClose();
    // Tests: the window, its timers and every field back to a fresh process's.
    void resetForTests();

    // The Arrangement pane, laid out into `host` from the top.
    void buildArrangement(platform::ui::View& host);
    // A persona radio was clicked: `tag` indexes the built-in personas.
    void previewPersona(int tag);
    // The pane's button: choose the previewed persona, arrange again, or put
    // the person's own order back.
    void applyPreviewedPersona();

    // ---- The Clock pane
    // The dropdown previews of the pane shown now; emptied by every render.
    std::vector<std::shared_ptr<ClockDropdownPreview>> livePreviews;
    // The piece menu of the format's piece at `index`.
    std::vector<QVMenuSection> tokenSections(int index);
    // Kit menu actions: the carrier holds the piece's code (append), a
    // dictionary of "index" and "token" (replace), or the index in its tag.
    void appendToken(const platform::ui::MenuItem& sender);
    void replaceToken(const platform::ui::MenuItem& sender);
    void customLiteral(const platform::ui::MenuItem& sender);
    void removeToken(const platform::ui::MenuItem& sender);
    void pickClockPreset(MenuKitBridge::MKPopUp& sender);
    void pickFirstWeekday(MenuKitBridge::MKPopUp& sender);
    void grantCalendarAccess();
    void editCalendars();
    void toggleCalendar(const platform::ui::MenuItem& sender);
    void editCities();
    void toggleCity(const platform::ui::MenuItem& sender);
    // Every preview in `livePreviews` built afresh.
    void rebuildLivePreviews();

    // ---- The Combined pane
    // Kit menu actions; the carrier's tag holds the choice.
    void moveCombinedSegment(const platform::ui::MenuItem& sender);
    void setWeatherFormat(const platform::ui::MenuItem& sender);
    void setBatteryFormat(const platform::ui::MenuItem& sender);
    void toggleCombinedSection(const platform::ui::MenuItem& sender);
    void pickCombinedSeparator(MenuKitBridge::MKPopUp& sender);
    void openClockPaneFromCombined();
    // Counts, syncs, tells the previews, selects Combined and renders it.
    void applyCombinedStyleChange();

    // ---- The Weather, Metrics and Battery panes
    static inline const std::string powerNowID = "orvelline.battery.powerNow";
    // The design galleries of the pane shown now; emptied by every render.
    std::vector<std::shared_ptr<ReadoutGallery>> readoutGalleries;
    std::weak_ptr<DesignGallery> batteryGallery;
    std::weak_ptr<platform::ui::TextField> wifiSpeedField;
    // A module's design gallery and the button into its editor.
    void readoutSection(PaneFlow& flow, const ReadoutModule& module, std::function<void()> openEditor);
    // "Right now it reads" over the item's text, refreshed by the ticker.
    std::shared_ptr<platform::ui::TextField> livePreviewStrip(PaneFlow& flow, std::function<std::string()> source);
    // What a strip shows: the hook's text, else `waiting` while the switch
    // is on and "off" while it is off.
    static std::string previewText(const std::function<std::string()>& hook, const std::string& switchKey,
                                   const std::string& waiting);
    void pickWeatherSource(MenuKitBridge::MKPopUp& sender);
    void openWeatherComposer();
    void openMetricsComposer();
    void openReadoutComposer(const ReadoutModule& module);
    void reloadReadoutGalleries();
    void refreshBatteryPane();
    void pickMacNameWhen(MenuKitBridge::MKPopUp& sender);
    void pickMacNameStyle(MenuKitBridge::MKPopUp& sender);
    void pickBluetoothStyle(MenuKitBridge::MKPopUp& sender);
    void pickWiFiSpeedMode(MenuKitBridge::MKPopUp& sender);
    void pickBatteryLayout(MenuKitBridge::MKPopUp& sender);
    void pickBatteryHeldStyle(MenuKitBridge::MKPopUp& sender);
    void pickBatteryIconStyle(MenuKitBridge::MKPopUp& sender);
    void pickBatteryTag(MenuKitBridge::MKPopUp& sender);
    void saveWiFiSpeedNetworks(platform::ui::TextField& sender);
    void addCurrentWiFiNetwork();
    void openComposer();
    void openPowerManager();
    // The first text field with the identifier, the view itself first, then
    // its subviews depth first.
    static std::shared_ptr<platform::ui::TextField> findLabel(platform::ui::View& view, const std::string& id);
    // The low-charge row's subtitle for a low percent.
    static std::string lowChargeSubtitle(int lowPercent);

    // ---- The Rules pane
    // The sentence field and the status paragraph of the latest build.
    std::weak_ptr<platform::ui::TextField> ruleField, ruleStatus;
    // Carried into the next build, which consumes them: the field's text and
    // a status sentence shown in orange in place of the default paragraph.
    std::optional<std::string> pendingRuleText, pendingRuleStatus;
    // What the on-device model read for a sentence, waiting for the person
    // to confirm it by pressing Add again with the same sentence.
    struct PendingModelRule;
    std::shared_ptr<PendingModelRule> pendingModelRule;
    void addRule();
    void commitRule(const Rule& rule, const std::string& stat);
    void setRuleStatus(const std::string& sentence);
    // The switch of the rule `built` was drawn from: acts on that rule in
    // the list read now; answers the state it shows afterwards.
    bool setRuleEnabled(const Rule& built, bool enabled);
    // The remove pop-up's pick: its item carries the rule it was built for.
    void removeRuleFromPopup(MenuKitBridge::MKPopUp& sender);
    // The sentence that refuses `sentence`, quoting it back.
    static std::string ruleRefusal(const std::string& sentence);
    void keepTypingInRuleField();

    // ---- The Account pane
    // The last account message, kept over rebuilds, and its label now.
    std::optional<std::string> accountLine;
    std::weak_ptr<platform::ui::TextField> accountStatusField;
    // The Sync section's status label and its 2 s refresh.
    std::weak_ptr<platform::ui::TextField> syncStatusField;
    std::optional<uint64_t> syncStatusTimer;
    // The address a render shows for the signed-in look.
    static inline const std::string fixtureAddress = "ada@example.com";
    // The fixed instant of the render's sync status (a Tuesday evening).
    static constexpr double fixtureHeardAt = 1795209120;
    // "ORVELLINE_RENDER_SIGNED_IN" is exactly "1"; honoured only while the
    // pane probes are frozen (renders).
    static bool renderSignedIn();
    void zentrovaSignIn();
    void zentrovaOpenProfile();
    void zentrovaSignOut();
    void setAccountLine(const std::string& line);
    void refreshSyncStatus();
    static std::string syncStatusText(const SyncHealth& health);
    // What the account line says for a sign-in's message: sentences as they
    // are, a service's bare code (such as "invalid_grant") as what to do.
    static std::string accountMessageSentence(const std::string& message);
    // The account changed behind the pane (renewal refused, a keyring
    // hand-off): the Account and General panes show it at once.
    void accountDidChange();
    // Back from System Settings: the General pane's login row reads the
    // service again and is built afresh when the state changed there.
    void loginMayHaveChanged();
    // The signed-in state the Account or General pane last showed.
    bool accountShownSignedIn = false;
    bool accountShownRefused = false; // built while the account refused this Mac's sign-in
    // Counts presses of "Sign In…": only the latest one's end touches the line.
    uint64_t accountSignInPress = 0;

    // ---- The Menu Bar Items pane
    // The report of the last look, spacing, tidy, divider or profile action,
    // and of the last arrangement save or put-back; kept across renders.
    std::string dividerNote, arrangementNote;
    // The open "Manage…" popover of display setups.
    std::shared_ptr<platform::ui::Popover> profilesPopover;
    // Closes the "Manage…" popover, which does not outlive its window.
    void closeProfilesPopover();
    // The look and spacing pickers: the sender's selected title, walked
    // against its catalogue; an unknown title changes nothing.
    void pickSeparator(MenuKitBridge::MKPopUp& sender);
    void pickSeparatorColor(MenuKitBridge::MKPopUp& sender);
    void pickToggle(MenuKitBridge::MKPopUp& sender);
    void pickCurtainStyle(MenuKitBridge::MKPopUp& sender);
    void pickClosedCurtainColor(MenuKitBridge::MKPopUp& sender);
    void pickSpacing(MenuKitBridge::MKPopUp& sender);
    void tidyOwnItems();
    void revealAllFromSettings();
    void placeDividerFromSettings();
    void tidyFromSettings();
    void grantAccessibility();
    void grantScreenRecording();
    void relaunchForGlyphs();
    // Setups and stored arrangements.
    void manageProfilesPopover(platform::ui::View& anchor);
    void copyActiveProfile();
    void saveArrangementNow();
    void restoreArrangementNow();
    void importProfile();
    // The Account pane's layout card: a pick of its pop-up by the item's id
    // ("+new", "+rename", "+delete", a layout's id, empty for the shared
    // one), and "Use on All Macs" / "Update Layout".
    void layoutProfileChosen(const std::string& id);
    void publishLayoutEverywhere();

    // ---- Offscreen renders and layout inspection
    // The narrowest pane the window allows (720 pt less the sidebar and rule).
    static constexpr double minPaneWidth = 543;
    // How far a text may exceed its frame and still count as fitting.
    static constexpr double fitTolerance = 2;
    // The appearance the window was last built in by an offscreen render.
    std::optional<std::string> renderedAppearance;
    struct OffscreenRender {
        std::optional<platform::Bitmap> image;
        std::vector<std::string> frames;
    };
    // Renders the pane into the window, never shown, built again only when
    // the appearance changes and grown once when the pane is taller.
    OffscreenRender renderOffscreen(Pane pane, const std::string& appearance);
    // One line per block of the pane root: "<class> x,y wxh" in whole points.
    static std::vector<std::string> paneFrames(platform::ui::View& container);
    // Questions about what the pane area holds now (after a render).
    bool paneContainsButton(const std::string& title) const;
    bool paneContainsText(const std::string& text) const;
    // The whole number right after `lead` in the first text that holds it.
    std::optional<long> paneTextAfter(const std::string& lead) const;
    std::vector<std::string> paneLabelsFit() const;
    // Wrapping rows too short for their text, and marked one-line prose that
    // is being elided; one line each.
    static std::vector<std::string> labelsThatClip(platform::ui::View& root);
    struct Truncation {
        std::vector<std::string> elided;
        int seen = 0;
        int marked = 0;
    };
    Truncation paneTruncationCandidates() const;
    static Truncation truncationCandidates(platform::ui::View& root);
    struct TruncationRange {
        std::vector<std::string> lines;
        int narrowClips = 0;
        double minPaneWidth = 0;
    };
    TruncationRange paneTruncationRange() const;
    // Single-line labels that clip now, or will below the narrowest pane,
    // assuming their widths scale with the pane's.
    static std::vector<std::string> rangeLines(platform::ui::View& root, double paneWidth, double minPaneWidth);
    // The natural width of a single-line truncating label when it exceeds
    // its frame by more than the tolerance; none otherwise.
    static std::optional<double> elidedWidth(const platform::ui::TextField& field);
    // "pane 783x1200 at y=-520 in a 680-tall window, 56% inside", or "no pane".
    std::string paneGeometry() const;

    // The Settings window; none while it is closed or not built.
    std::shared_ptr<platform::ui::Window> window;

    struct BoardWidth {
        double width = 0;
        std::string source;
    };
    // The content width of a pane in the open Settings window, else of a
    // pane at the default size; `source` names which.
    BoardWidth boardWidth() const;

    // The view laid out and drawn into a bitmap of its size in points (at
    // least 1 x 1) over the window background colour of its appearance; with
    // `overlays`, hosted views and buttons are drawn again from their own
    // display on top. None when the bitmap cannot be made.
    static std::optional<platform::Bitmap> capture(platform::ui::View& view, bool overlays);
    // Views of hosted content, not descended into.
    static std::vector<platform::ui::View*> hostingViews(platform::ui::View& root);
    // Buttons and switches outside hosted content, not descended into.
    static std::vector<platform::ui::View*> buttons(platform::ui::View& root);

    // For the pane builders: a token that lives as long as the current
    // build, the sync refresh's stop, and whether a view is in the pane
    // shown now.
    std::weak_ptr<int> aliveToken() const { return alive_; }
    void stopSyncStatusTimer();
    bool inPane(const platform::ui::View* view) const;

private:
    class Sidebar;
    void buildPane(platform::ui::View& canvas);
    // The refresh's update step: false when the label, the window, the
    // sign-in or the account epoch no longer allow it.
    bool updateSyncStatus(int epoch);
    void startTicker();
    void stopTimers();
    // Stores the current pane as the remembered one, off the main thread.
    void rememberPane();

    // Held weakly by work that finishes after a build.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<Sidebar> sidebarSource_;
    platform::ObserverToken powerObserver_;
    platform::ObserverToken setupObserver_;
    platform::ObserverToken accountObserver_;
    platform::ObserverToken activeObserver_;
    bool reRenderingForWidth_ = false;
    // Set while the sidebar's own selection renders: no control of the old
    // pane is acting, so its views may go before the new pane is built.
    bool oldPaneIdle_ = false;
};

// A sidebar row: filled gold while selected, never emphasized.
class GoldSelectionRowView : public platform::ui::TableRowView {
public:
    using TableRowView::TableRowView;
    bool isEmphasized() const override { return false; }
    void setEmphasized(bool) override {}
    // The fill for the row's appearance: gold at 0.30 dark, 0.22 light.
    platform::Color selectionFill() const;
    void drawSelection(platform::Context& ctx, const platform::Rect& dirty) override;
};

} // namespace orv
