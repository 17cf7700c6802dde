#pragma once
// The list of weather places as the settings show it: the Current Location
// row with its permission state, then the saved places, each with a symbol
// disc, its name and second line, its temperature and a remove button; a
// click puts a place in the bar, a drag reorders the saved places, and a
// search field under the list adds cities from the place search. While the
// Current Location row is switched off, a small row at the end of the list
// brings it back. Temperatures are fetched once per spot and process, off
// the main thread. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TableView.hpp"

namespace platform::ui {
class Box;
class Button;
class Control;
class ScrollView;
class SearchField;
} // namespace platform::ui

namespace orv {

// A filled circle, or a pill of the given corner radius, behind a symbol or
// a button.
class DiscView : public platform::ui::View {
public:
    using View::View;
    platform::Color fill = platform::Color::clear();
    std::optional<double> radius; // none: a circle (half the width)
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// A place row's background: the selection's wash and bar, or the separator
// under the texts of every row but the last.
class LocationRowView : public platform::ui::View {
public:
    using View::View;
    bool isSelected = false;
    bool isLast = false;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

class WeatherLocationsView : public platform::ui::View,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    static constexpr const char* dragType = "com.zentrova.orvelline.weatherplace";
    static constexpr const char* observerName = "settings-pane";
    static constexpr double rowHeight = 52, resultRowHeight = 28, searchHeight = 24, cardGap = 10,
                            resultsGap = 4, resultsExtra = 6, cardExtra = 2, wayBackHeight = 28;
    static constexpr size_t resultRowsShown = 5;
    // How long a grant is watched for after "Allow" and after "Open…", and
    // at most after a change was seen (one look a second).
    static constexpr int allowWatch = 30, openWatch = 120, afterChangeWatch = 10;

    // Builds the view, registers it with the location service and asks for
    // a fix.
    static std::shared_ptr<WeatherLocationsView> make(const platform::Rect& frame = {});
    ~WeatherLocationsView() override;

    // After every change made through the view and after a fresh grant.
    std::function<void()> onChange;
    // Whenever neededHeight may have changed.
    std::function<void()> onHeightChange;

    void reload();
    double neededHeight() const;
    // The height for `rows` place rows and `results` search results, with
    // or without the row that brings Current Location back.
    static double neededHeight(size_t rows, size_t results, bool wayBack);
    void layout() override;

    // Actions.
    void clickedRow();
    void removeRow(platform::ui::Control& sender);
    void allowLocation();
    void openLocationSettings();
    void searchChanged();
    void clickedResult();
    void showCurrentLocation();

    void pollForGrant(int remaining);
    void fetchMissingTemperatures();
    std::shared_ptr<platform::ui::View> makeRow(const WeatherLocations::Row& row, int index, double width);

    // Table data source and delegate, for both tables.
    int numberOfRows(platform::ui::TableView& table) override;
    std::shared_ptr<platform::ui::View> viewForRow(platform::ui::TableView& table, int row) override;
    std::optional<platform::ui::PasteboardItem> pasteboardWriterForRow(platform::ui::TableView& table,
                                                                       int row) override;
    platform::ui::DragOperation validateDrop(platform::ui::TableView& table, const platform::ui::DraggingInfo& info,
                                             int row, platform::ui::TableDropOperation op) override;
    bool acceptDrop(platform::ui::TableView& table, const platform::ui::DraggingInfo& info, int row,
                    platform::ui::TableDropOperation op) override;

    // The last known temperature (whole °F) per spot ("%.2f_%.2f" of the
    // place's latitude and longitude), shared by every view of the process.
    static std::map<std::string, int>& tempCache();
    static std::string temperatureKey(const WeatherPlace& place);
    // What a temperature fetch asks (on a utility queue): the weather source
    // choice; none when it fails. Tests stand in for it.
    using TemperatureFetch = std::function<std::optional<int>(const WeatherLocation&)>;
    // Empty: rows show only temperatures already known (an offscreen render
    // that ends before any answer could come back).
    static TemperatureFetch& temperatureFetch();

    // The parts, for the host and for tests.
    platform::ui::TableView& table() const { return *table_; }
    platform::ui::ScrollView& scroll() const { return *scroll_; }
    platform::ui::SearchField& search() const { return *search_; }
    platform::ui::TableView& resultsTable() const { return *resultsTable_; }
    platform::ui::ScrollView& resultsScroll() const { return *resultsScroll_; }
    platform::ui::Box& listCard() const { return *listCard_; }
    platform::ui::Button& wayBack() const { return *wayBack_; }
    const std::vector<WeatherPlace>& results() const { return results_; }
    const std::vector<WeatherLocations::Row>& rows() const { return rows_; }
    const std::set<std::string>& inFlight() const { return inFlight_; }
    // Delayed work of this view still waiting (the search, grant watches).
    size_t pendingWork() const { return timers_.size(); }

private:
    WeatherLocationsView();
    void build();
    std::shared_ptr<WeatherLocationsView> self();
    std::weak_ptr<WeatherLocationsView> weakSelf();
    void resultsChanged();
    bool currentRowOn() const;
    void changed();
    platform::TimerId later(double seconds, std::function<void(WeatherLocationsView&)> work);

    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::ScrollView> scroll_;
    std::shared_ptr<platform::ui::SearchField> search_;
    std::shared_ptr<platform::ui::TableView> resultsTable_;
    std::shared_ptr<platform::ui::ScrollView> resultsScroll_;
    std::vector<WeatherPlace> results_;
    std::optional<platform::TimerId> searchWork_;
    // Each search is numbered; only the latest one's answer is applied.
    unsigned searchNumber_ = 0;
    std::vector<WeatherLocations::Row> rows_;
    std::set<std::string> inFlight_;
    std::shared_ptr<platform::ui::Box> listCard_;
    std::shared_ptr<platform::ui::Button> wayBack_;
    std::set<platform::TimerId> timers_; // delayed work, cancelled when the view goes
};

} // namespace orv
