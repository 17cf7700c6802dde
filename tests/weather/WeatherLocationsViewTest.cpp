// The weather places list in a window of its own on the simulated Mac, on
// virtual time: its height, dragging saved places, the Current Location
// row's permission states and grant watch, removing and bringing the row
// back, the search and its results, temperatures fetched once per spot, and
// the list drawn in light and dark (left in <build>/weather-renders).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/PlaceSearch.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherLocationsView.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SearchField.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"

// A namespace of its own: the fixture's name is the class's name.
namespace places_view_tests {

namespace ui = platform::ui;
namespace loc = platform::location;
using orv::WeatherPlace;
using orv::WeatherLocations::Row;
using orv::WeatherLocations::Selection;
using orv::WeatherLocations::Store;
using Access = orv::CurrentLocation::Access;

constexpr const char* kMe = "com.zentrova.orvelline";

const WeatherPlace kA = WeatherPlace::make("Denver", "CO", 39.7392, -104.9903);
const WeatherPlace kB = WeatherPlace::make("Atlanta", "GA", 33.749, -84.388);
const WeatherPlace kC = WeatherPlace::make("Paris", "France", 48.8566, 2.3522);

class WeatherLocationsView : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        platform::privacy::setIdentityForTests(kMe);
        platform::privacy::forgetCache();
        loc::forgetCache();
        orv::WeatherLocations::resetCacheForSelfTest();
        orv::CurrentLocation::resetForTests();
        savedFetch_ = orv::WeatherLocationsView::temperatureFetch();
        orv::WeatherLocationsView::tempCache().clear();
        orv::WeatherLocationsView::temperatureFetch() = [this](const orv::WeatherLocation& at) -> std::optional<int> {
            std::lock_guard<std::mutex> hold(fetchLock_);
            fetched_.push_back(at.label);
            if (at.label == failing_) return std::nullopt;
            return 72;
        };
    }
    void TearDown() override {
        if (auto s = ui::DraggingSession::current()) s->cancel();
        if (window_) window_->close();
        window_.reset();
        view_.reset();
        EXPECT_TRUE(orvtest::settleOffMainWork());
        orv::WeatherLocationsView::temperatureFetch() = savedFetch_;
        orv::WeatherLocationsView::tempCache().clear();
        orv::CurrentLocation::resetForTests();
        platform::host::setEntitlementsForTests(std::nullopt);
        platform::privacy::setIdentityForTests(std::nullopt);
    }

    // The store, then the view in a window of its own.
    orv::WeatherLocationsView& show(const std::vector<WeatherPlace>& places, bool current = true,
                                    std::optional<std::string> selected = std::nullopt) {
        EXPECT_TRUE(orv::WeatherLocations::write(Store{places, std::move(selected), current}));
        view_ = orv::WeatherLocationsView::make({0, 0, 420, 460});
        view_->onChange = [this] { ++changes_; };
        window_ = ui::Window::make({100, 100, 420, 460});
        window_->setContentView(view_);
        window_->orderFront();
        view_->layoutSubtreeIfNeeded();
        return *view_;
    }
    static std::vector<std::string> savedLabels() {
        std::vector<std::string> out;
        for (const auto& p : orv::WeatherLocations::places()) out.push_back(p.label);
        return out;
    }
    ui::View& row(int i) {
        ui::View* r = view_->table().viewAtRow(i);
        EXPECT_TRUE(r) << "no row " << i;
        return *r;
    }
    std::string text(int i, const char* id) {
        auto* f = row(i).findView<ui::TextField>(id);
        return f ? f->text() : "<none>";
    }
    template <class T = ui::View> T* part(int i, const char* id) { return row(i).findView<T>(id); }
    static void settle(double seconds = 0) { platform::Clock::advance(seconds); }
    std::vector<std::string> fetched() {
        std::lock_guard<std::mutex> hold(fetchLock_);
        return fetched_;
    }

    timetest::PinnedDefaults zone_{"America/New_York", "en_US"};
    orvtest::VirtualTime time_;
    std::shared_ptr<orv::WeatherLocationsView> view_;
    std::shared_ptr<ui::Window> window_;
    int changes_ = 0;
    std::mutex fetchLock_;
    std::vector<std::string> fetched_;
    std::string failing_;
    orv::WeatherLocationsView::TemperatureFetch savedFetch_;
};

TEST_F(WeatherLocationsView, HeightFollowsRowsResultsAndTheWayBack) {
    struct Case {
        size_t rows, results;
        bool wayBack;
        double height;
    } cases[] = {{0, 0, false, 92}, {3, 0, false, 196}, {3, 7, false, 342}, {3, 5, false, 342},
                 {1, 1, false, 126}, {3, 0, true, 224}, {0, 0, true, 92}};
    for (const auto& c : cases)
        EXPECT_EQ(orv::WeatherLocationsView::neededHeight(c.rows, c.results, c.wayBack), c.height)
            << c.rows << " rows, " << c.results << " results, way back " << c.wayBack;

    auto& v = show({kA, kB});
    int heightCalls = 0;
    v.onHeightChange = [&] { ++heightCalls; };
    EXPECT_EQ(v.neededHeight(), 196);
    // Card at the top as tall as its rows, the field under it, no results.
    EXPECT_EQ(v.listCard().frame(), platform::Rect(0, 460 - 158, 420, 158));
    EXPECT_EQ(v.search().frame(), platform::Rect(0, 460 - 158 - 10 - 24, 420, 24));
    EXPECT_TRUE(v.resultsScroll().isHidden());
    EXPECT_FALSE(v.scroll().showsVerticalScroller()) << "the places never scroll";
    v.reload();
    EXPECT_EQ(heightCalls, 1);
}

TEST_F(WeatherLocationsView, DraggingReordersSavedPlacesAndCurrentLocationStaysFirst) {
    struct Case {
        bool current;
        int row, gap;
        std::vector<std::string> after;
    } cases[] = {
        {true, 3, 1, {"Paris", "Denver", "Atlanta"}},  // C above row 1
        {true, 1, 4, {"Atlanta", "Paris", "Denver"}},  // A below the last row
        {true, 2, 0, {"Denver", "Atlanta", "Paris"}},  // above the Current Location row: refused
        {true, 0, 3, {"Denver", "Atlanta", "Paris"}},  // the Current Location row never drags
        {false, 2, 0, {"Paris", "Denver", "Atlanta"}}, // row 0 takes drops once that row is off
    };
    for (const auto& c : cases) {
        auto& v = show({kA, kB, kC}, c.current);
        changes_ = 0;
        ASSERT_TRUE(ui::interact::dragRow(v.table(), c.row, c.gap));
        EXPECT_EQ(savedLabels(), c.after) << "row " << c.row << " to gap " << c.gap << ", current " << c.current;
        const std::vector<std::string> unchanged{"Denver", "Atlanta", "Paris"};
        EXPECT_EQ(changes_, c.after == unchanged ? 0 : 1);
        EXPECT_FALSE(ui::DraggingSession::current());
        window_->close();
    }

    auto& v = show({kA, kB, kC});
    EXPECT_FALSE(v.pasteboardWriterForRow(v.table(), 0)) << "Current Location";
    EXPECT_FALSE(v.pasteboardWriterForRow(v.resultsTable(), 1));
    EXPECT_EQ(v.pasteboardWriterForRow(v.table(), 2)->string(orv::WeatherLocationsView::dragType), "2");
    ui::DraggingInfo info;
    ui::Pasteboard board("test");
    info.pasteboard = &board;
    for (int gap : {1, 2, 4})
        EXPECT_EQ(v.validateDrop(v.table(), info, gap, ui::TableDropOperation::on), ui::dragOperation::none) << gap;
    EXPECT_EQ(v.validateDrop(v.table(), info, 2, ui::TableDropOperation::above), ui::dragOperation::move);

    // The dragged index comes back as text: decimal digits within the rows only.
    for (const char* carried : {"", "x", "2x", " 2", "+2", "-1", "0", "4", "99999999999999999999", "0x2"}) {
        ui::PasteboardItem item;
        item.setString(carried, orv::WeatherLocationsView::dragType);
        board.clearContents();
        board.writeItems({item});
        EXPECT_FALSE(v.acceptDrop(v.table(), info, 1, ui::TableDropOperation::above)) << "'" << carried << "'";
    }
    EXPECT_EQ(savedLabels(), (std::vector<std::string>{"Denver", "Atlanta", "Paris"}));
    ui::PasteboardItem item;
    item.setString("3", orv::WeatherLocationsView::dragType);
    board.clearContents();
    board.writeItems({item});
    EXPECT_TRUE(v.acceptDrop(v.table(), info, 1, ui::TableDropOperation::above));
    EXPECT_EQ(savedLabels(), (std::vector<std::string>{"Paris", "Denver", "Atlanta"}));
}

TEST_F(WeatherLocationsView, HandlesShowFromThreeRowsAndNeverOnCurrentLocation) {
    show({kA});
    EXPECT_FALSE(part(1, "handle")) << "two rows";
    window_->close();
    show({kA, kB});
    EXPECT_FALSE(part(0, "handle"));
    for (int i : {1, 2}) {
        auto* handle = part<ui::ImageView>(i, "handle");
        ASSERT_TRUE(handle) << i;
        EXPECT_EQ(handle->accessibilityLabel(), "Drag to reorder");
    }
}

TEST_F(WeatherLocationsView, AnAllowedCurrentLocationRowReadsLocatingThenTheFix) {
    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, kMe));
    ASSERT_TRUE(loc::setPosition({45.0, -30.0})); // far out at sea: no placemark

    // A fix taken on an Athens clock is stale on this Eastern one.
    const WeatherPlace athens{"current", "Kavala", "Greece", 40.9396, 24.4069, "Europe/Athens"};
    orv::CurrentLocation::fixStore().set(orv::CurrentLocation::fixKey, platform::ValueData{athens.encode()});
    show({kB});
    EXPECT_EQ(text(0, "detail"), "Locating… showing Atlanta, GA for now");
    window_->close();
    orv::CurrentLocation::fixStore().remove(orv::CurrentLocation::fixKey);
    orv::CurrentLocation::resetForTests(); // its live place came from that fix

    show({kA});
    ASSERT_EQ(orv::CurrentLocation::shared().access(), Access::allowed);
    EXPECT_EQ(text(0, "title"), "Current Location");
    EXPECT_EQ(text(0, "detail"), "Locating…");
    EXPECT_EQ(part(0, "symbol")->accessibilityLabel(), "location.fill");
    EXPECT_TRUE(part<ui::Button>(0, "remove")->isEnabled());
    settle(); // the fix, unnamed until the geocoder answers
    ASSERT_TRUE(orv::CurrentLocation::shared().place());
    EXPECT_EQ(text(0, "detail"), "45.00, -30.00");
}

TEST_F(WeatherLocationsView, WithoutAccessTheCurrentLocationRowSaysWhyAndWhatItShows) {
    struct Case {
        std::string state; // "not asked", "no entitlement", "revoked", "services off"
        bool selected;
        std::string detail, button;
    } cases[] = {
        {"not asked", false, "Not allowed yet", "allow"},
        {"no entitlement", false, "This build lacks the Location entitlement, so macOS will not ask", "allow"},
        {"revoked", false, "Location is off", "open"},
        {"services off", false, "Location is off", "open"},
        {"services off", true, "Location is off, showing Atlanta, GA", "open"},
        {"not asked", true, "Not allowed yet, showing Atlanta, GA", "allow"},
    };
    for (const auto& c : cases) {
        orv::CurrentLocation::resetForTests();
        platform::privacy::forgetCache();
        ASSERT_TRUE(platform::privacy::setPromptRule("none"));
        if (c.state == "revoked") ASSERT_TRUE(platform::privacy::revoke(platform::privacy::Service::Location, kMe));
        else if (c.state == "services off") ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, kMe));
        else platform::privacy::reset(platform::privacy::Service::Location, std::string(kMe));
        ASSERT_TRUE(loc::setServicesEnabled(c.state != "services off"));
        platform::host::setEntitlementsForTests(c.state == "no entitlement"
                                                    ? std::optional<std::string>("{}")
                                                    : std::optional<std::string>(
                                                          R"({"com.apple.security.personal-information.location": true})"));
        // Atlanta is saved and on this Mac's clock: the place the weather falls back to.
        show({kB, kA}, true, c.selected ? std::nullopt : std::optional<std::string>(kA.id));
        EXPECT_EQ(text(0, "detail"), c.detail) << c.state;
        EXPECT_EQ(part(0, "symbol")->accessibilityLabel(), "location.slash") << c.state;
        EXPECT_TRUE(part<ui::Button>(0, c.button.c_str())) << c.state;
        EXPECT_FALSE(part(0, "remove")) << c.state;
        EXPECT_FALSE(part(0, "temperature")) << "no place yet";
        window_->close();
    }
    ASSERT_TRUE(loc::setServicesEnabled(true));
}

TEST_F(WeatherLocationsView, AGrantAfterAllowStartsTheServiceAndTheWatchEndsTenLooksLater) {
    ASSERT_TRUE(platform::privacy::setPromptRule("none"));
    auto& v = show({kA});
    ASSERT_EQ(orv::CurrentLocation::shared().access(), Access::notAsked);
    ASSERT_TRUE(ui::interact::click(*part(0, "allow")));
    settle(5.5);
    EXPECT_EQ(changes_, 0);
    EXPECT_GT(v.pendingWork(), 0u);

    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, kMe));
    settle(1); // the next look sees it
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(orv::CurrentLocation::shared().started());
    EXPECT_TRUE(part(0, "remove")) << "reloaded: allowed now";
    settle(9);
    EXPECT_GT(v.pendingWork(), 0u) << "still looking";
    settle(1);
    EXPECT_EQ(v.pendingWork(), 0u) << "ten looks after the change, the watch ended";
    EXPECT_EQ(changes_, 1);
}

TEST_F(WeatherLocationsView, RemovingFollowsTheCurrentRowAndTheWayBackRestoresIt) {
    auto& v = show({kA});
    EXPECT_TRUE(part<ui::Button>(1, "remove")->isEnabled()) << "the only saved place while Current Location is on";
    EXPECT_TRUE(v.wayBack().isHidden());

    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, kMe));
    v.reload();
    ASSERT_TRUE(ui::interact::click(*part(0, "remove")));
    EXPECT_FALSE(orv::WeatherLocations::currentEnabled());
    ASSERT_EQ(v.rows().size(), 1u);
    auto* only = part<ui::Button>(0, "remove");
    EXPECT_FALSE(only->isEnabled());
    EXPECT_EQ(only->alphaValue(), 0.3);
    v.removeRow(*only); // asked anyway: checked again
    EXPECT_EQ(savedLabels(), std::vector<std::string>{"Denver"});
    EXPECT_FALSE(v.wayBack().isHidden());
    EXPECT_EQ(v.neededHeight(), 92 + 28);
    const int before = changes_;

    ASSERT_TRUE(ui::interact::click(v.wayBack()));
    EXPECT_TRUE(orv::WeatherLocations::currentEnabled());
    EXPECT_EQ(v.rows().size(), 2u);
    EXPECT_EQ(changes_, before + 1);
    EXPECT_TRUE(v.wayBack().isHidden());
}

TEST_F(WeatherLocationsView, ClickingARowPutsItInTheBar) {
    auto& v = show({kA, kB});
    ASSERT_TRUE(ui::interact::clickRow(v.table(), 2));
    EXPECT_EQ(orv::WeatherLocations::selection(), Selection::place(kB.id));
    EXPECT_TRUE(static_cast<orv::LocationRowView&>(row(2)).isSelected);
    EXPECT_FALSE(static_cast<orv::LocationRowView&>(row(0)).isSelected);
    ASSERT_TRUE(ui::interact::clickRow(v.table(), 0));
    EXPECT_EQ(orv::WeatherLocations::selection(), Selection::current());
    EXPECT_EQ(changes_, 2);
}

TEST_F(WeatherLocationsView, SearchesWaitForTheTypingToRestAndOnlyTheLatestAnswers) {
    auto& v = show({kA});
    const int geocodes = loc::geocodeCount();
    ASSERT_TRUE(ui::interact::typeInto(v.search(), "Pa"));
    settle(0.35); // the field's pause, and part of the list's
    ASSERT_TRUE(ui::interact::typeInto(v.search(), "ris"));
    settle(0.5);
    EXPECT_EQ(loc::geocodeCount(), geocodes) << "the pending search was replaced";
    settle(0.5);
    EXPECT_EQ(loc::geocodeCount(), geocodes + 1);
    settle(0.5);
    ASSERT_EQ(v.results().size(), 1u);
    EXPECT_EQ(v.results()[0].display(), "Paris, France");
    v.layoutSubtreeIfNeeded();
    EXPECT_FALSE(v.resultsScroll().isHidden());
    EXPECT_EQ(v.neededHeight(), 196 - 52 + 34);

    // Spaces empty the results at once.
    v.search().setText("   ");
    v.searchChanged();
    EXPECT_TRUE(v.results().empty());
    v.layoutSubtreeIfNeeded();
    EXPECT_TRUE(v.resultsScroll().isHidden());

    // An answer that arrives after the text changed again is dropped.
    v.search().setText("Paris");
    v.searchChanged();
    settle(orv::PlaceSearch::debounce + 0.1); // asked, not answered
    v.search().setText("Lyon");
    v.searchChanged();
    settle(0.3);
    EXPECT_TRUE(v.results().empty()) << "the answer for Paris came after the text changed";
    settle(1);
    ASSERT_EQ(v.results().size(), 1u);
    EXPECT_EQ(v.results()[0].label, "Lyon");

    // ... and after the field was emptied.
    v.search().setText("Paris");
    v.searchChanged();
    settle(orv::PlaceSearch::debounce + 0.1);
    v.search().setText("");
    v.searchChanged();
    settle(1);
    EXPECT_TRUE(v.results().empty());
}

TEST_F(WeatherLocationsView, AResultAddsAPlaceOrSelectsTheSavedOneNearIt) {
    const WeatherPlace nearParis = WeatherPlace::make("Paris centre", "France", 48.86, 2.35);
    auto& v = show({kA, nearParis});
    struct Case {
        const char* text;
        size_t rows;
        std::string selected;
    } cases[] = {{"Paris", 3, nearParis.id}, {"Lyon", 4, ""}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ui::interact::typeInto(v.search(), c.text));
        settle(2);
        ASSERT_EQ(v.results().size(), 1u) << c.text;
        v.layoutSubtreeIfNeeded();
        const int before = changes_;
        ASSERT_TRUE(ui::interact::clickRow(v.resultsTable(), 0)) << c.text;
        EXPECT_EQ(v.rows().size(), c.rows) << c.text;
        const auto selection = orv::WeatherLocations::selection();
        ASSERT_EQ(selection.kind, Selection::Kind::place);
        EXPECT_EQ(selection.id, c.selected.empty() ? orv::WeatherLocations::places().back().id : c.selected) << c.text;
        EXPECT_EQ(v.search().text(), "");
        EXPECT_TRUE(v.results().empty());
        v.layoutSubtreeIfNeeded();
        EXPECT_TRUE(v.resultsScroll().isHidden());
        EXPECT_EQ(changes_, before + 1);
    }
    EXPECT_EQ(savedLabels(), (std::vector<std::string>{"Denver", "Paris centre", "Lyon"}));
}

TEST_F(WeatherLocationsView, TemperaturesAreFetchedOncePerSpotAndAFailureIsTriedAgain) {
    // The Mac sits in Atlanta, where a saved place prints alike with two decimals.
    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, kMe));
    ASSERT_TRUE(loc::setPosition({33.7491, -84.3881}));
    failing_ = "Denver";
    auto& v = show({kB, kA});
    settle(1); // the fix and its name
    ASSERT_TRUE(orv::CurrentLocation::shared().place());
    ASSERT_TRUE(orvtest::settleOffMainWork());
    v.reload();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    v.layoutSubtreeIfNeeded();
    EXPECT_EQ(text(0, "temperature"), "72°");
    EXPECT_EQ(text(1, "temperature"), "72°");
    EXPECT_EQ(text(2, "temperature"), "<none>") << "a failed fetch shows nothing";
    const auto calls = fetched();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Atlanta") + std::count(calls.begin(), calls.end(), "Atlanta, GA"),
              1)
        << "one fetch for the spot both rows share";
    EXPECT_GE(std::count(calls.begin(), calls.end(), "Denver"), 2) << "the failed one is tried again at a reload";

    failing_.clear();
    v.reload();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    v.layoutSubtreeIfNeeded();
    EXPECT_EQ(text(2, "temperature"), "72°");
    const size_t after = fetched().size();
    v.reload();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(fetched().size(), after) << "a fetched temperature stays for the run";
    EXPECT_TRUE(v.inFlight().empty());
}

TEST_F(WeatherLocationsView, WithoutAFetchRowsShowOnlyKnownTemperatures) {
    orv::WeatherLocationsView::tempCache()[orv::WeatherLocationsView::temperatureKey(kA)] = 40;
    orv::WeatherLocationsView::temperatureFetch() = nullptr;
    auto& v = show({kA, kB}, false);
    v.reload();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    v.layoutSubtreeIfNeeded();
    EXPECT_EQ(text(0, "temperature"), "40°");
    EXPECT_EQ(text(1, "temperature"), "<none>");
    EXPECT_TRUE(v.inFlight().empty()) << "nothing was asked";
}

TEST_F(WeatherLocationsView, RendersInLightAndDark) {
    ASSERT_TRUE(platform::privacy::setPromptRule("none"));
    platform::host::setEntitlementsForTests(R"({"com.apple.security.personal-information.location": true})");
    orv::WeatherLocationsView::tempCache()[orv::WeatherLocationsView::temperatureKey(kB)] = 68;
    const std::filesystem::path dir = std::filesystem::path(ORV_BINARY_DIR) / "weather-renders";
    std::filesystem::create_directories(dir);
    const auto render = [&](orv::WeatherLocationsView& v, const std::string& name, const platform::Appearance& look) {
        v.setFrame({0, 0, 420, v.neededHeight()});
        v.layoutSubtreeIfNeeded();
        auto shot = v.renderBitmap(2, look);
        ASSERT_TRUE(shot) << name;
        EXPECT_TRUE(shot->writePNG((dir / ("weather-places-" + name + ".png")).string())) << name;
    };

    auto& v = show({kA, kB, kC}, true, kB.id);
    EXPECT_EQ(text(0, "detail"), "Not allowed yet");
    render(v, "light", platform::Appearance::aqua());
    render(v, "dark", platform::Appearance::darkAqua());
    window_->close();

    // Current Location switched off, and a search's results under the field.
    auto& searching = show({kA, kB}, false, kB.id);
    ASSERT_TRUE(ui::interact::typeInto(searching.search(), "Paris"));
    settle(2);
    ASSERT_EQ(searching.results().size(), 1u);
    render(searching, "search", platform::Appearance::aqua());
}

} // namespace places_view_tests
