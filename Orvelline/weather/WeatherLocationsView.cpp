#include "Orvelline/weather/WeatherLocationsView.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/PlaceSearch.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SearchField.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::FontWeight;
using platform::Rect;
using Access = CurrentLocation::Access;
using Row = WeatherLocations::Row;

namespace {

std::optional<platform::Image> placesSymbol(const char* name, double pointSize, const std::string& description = {}) {
    platform::symbols::Configuration look;
    look.pointSize = pointSize;
    return platform::symbols::symbol(name, look, description);
}

std::shared_ptr<ui::TextField> placesLabel(const std::string& text, double size, FontWeight weight, Color color,
                                           const Rect& frame, const char* identifier) {
    auto label = ui::TextField::label(text);
    label->setFont(Theme::ui(size, weight));
    label->setTextColor(std::move(color));
    label->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    label->setFrame(frame);
    label->setIdentifier(identifier);
    return label;
}

std::string trimmedOfBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A row index carried as text: decimal digits only, nothing around them.
std::optional<long> decimalIndex(const std::string& text) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

} // namespace

// ---- Small views

void DiscView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    ctx.setFillColor(fill);
    ctx.fill(platform::Path::roundedRect(b, radius.value_or(b.width() / 2)));
}

void LocationRowView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (isSelected) {
        ctx.setFillColor(Theme::gold().withAlpha(0.1));
        ctx.fillRect(b);
        ctx.setFillColor(Theme::gold());
        ctx.fill(platform::Path::roundedRect({0, 4, 3, b.height() - 8}, 1.5));
    } else if (!isLast) {
        // From the text column on: under the texts, not under the disc.
        ctx.setFillColor(Color::separator().withAlpha(0.6));
        ctx.fillRect({52, 0, std::max(b.width() - 52 - 14, 0.0), 1});
    }
}

// ---- Type-level state

std::map<std::string, int>& WeatherLocationsView::tempCache() {
    static auto* cache = new std::map<std::string, int>();
    return *cache;
}

std::string WeatherLocationsView::temperatureKey(const WeatherPlace& place) {
    char key[64];
    std::snprintf(key, sizeof key, "%.2f_%.2f", place.lat, place.lon);
    return key;
}

WeatherLocationsView::TemperatureFetch& WeatherLocationsView::temperatureFetch() {
    static auto* fetch = new TemperatureFetch([](const WeatherLocation& place) -> std::optional<int> {
        try {
            return WeatherSources::fetch(place).first.tempF;
        } catch (...) {
            return std::nullopt; // no reading: tried again at the next reload
        }
    });
    return *fetch;
}

// ---- Building

WeatherLocationsView::WeatherLocationsView() = default;

WeatherLocationsView::~WeatherLocationsView() {
    for (auto id : timers_) platform::MainLoop::cancel(id);
}

std::shared_ptr<WeatherLocationsView> WeatherLocationsView::self() {
    return std::static_pointer_cast<WeatherLocationsView>(shared_from_this());
}

std::weak_ptr<WeatherLocationsView> WeatherLocationsView::weakSelf() { return self(); }

std::shared_ptr<WeatherLocationsView> WeatherLocationsView::make(const Rect& frame) {
    std::shared_ptr<WeatherLocationsView> view(new WeatherLocationsView());
    view->setFrame(frame);
    view->build();
    return view;
}

void WeatherLocationsView::build() {
    const auto weak = weakSelf();
    const std::shared_ptr<ui::TableViewDataSource> source(self(), static_cast<ui::TableViewDataSource*>(this));
    const std::shared_ptr<ui::TableViewDelegate> delegate(self(), static_cast<ui::TableViewDelegate*>(this));

    table_ = std::make_shared<ui::TableView>();
    table_->dataSource = source;
    table_->delegate = delegate;
    table_->action = [weak](ui::Control&) {
        if (auto v = weak.lock()) v->clickedRow();
    };
    table_->setRowHeight(rowHeight);
    table_->setRowSpacing(0);
    table_->setBackgroundColor(std::nullopt);
    table_->setColumnIdentifier("place");
    table_->registerForDraggedTypes({dragType});
    table_->setDraggingSourceOperationMask(ui::dragOperation::move, true);
    table_->setDraggingSourceOperationMask(ui::dragOperation::none, false);
    table_->setIdentifier("places");

    scroll_ = std::make_shared<ui::ScrollView>();
    scroll_->setDocumentView(table_);
    scroll_->setHasVerticalScroller(false);
    scroll_->setDrawsBackground(false);
    scroll_->setBorderType(ui::BorderType::none);
    listCard_ = Theme::card({});
    listCard_->contentViewMargins = {0, 0};
    listCard_->contentView()->addSubview(scroll_);

    // The way back once the Current Location row was removed.
    wayBack_ = std::make_shared<ui::Button>();
    wayBack_->setBordered(false);
    wayBack_->setBezelStyle(ui::BezelStyle::Inline);
    wayBack_->setTitle("Show Current Location");
    wayBack_->setImage(placesSymbol("location.fill", 11));
    wayBack_->setImagePosition(ui::ImagePosition::ImageLeading);
    wayBack_->setFont(Theme::ui(12, FontWeight::Medium));
    wayBack_->setContentTintColor(Theme::gold());
    wayBack_->setIdentifier("showCurrentLocation");
    wayBack_->action = [weak](ui::Control&) {
        if (auto v = weak.lock()) v->showCurrentLocation();
    };
    listCard_->contentView()->addSubview(wayBack_);
    addSubview(listCard_);

    search_ = std::make_shared<ui::SearchField>();
    search_->setPlaceholder("Add a city");
    search_->setFont(Theme::ui(12));
    search_->setIdentifier("search");
    search_->action = [weak](ui::Control&) {
        if (auto v = weak.lock()) v->searchChanged();
    };
    addSubview(search_);

    resultsTable_ = std::make_shared<ui::TableView>();
    resultsTable_->dataSource = source;
    resultsTable_->delegate = delegate;
    resultsTable_->action = [weak](ui::Control&) {
        if (auto v = weak.lock()) v->clickedResult();
    };
    resultsTable_->setRowHeight(resultRowHeight);
    resultsTable_->setBackgroundColor(std::nullopt);
    resultsTable_->setColumnIdentifier("result");
    resultsTable_->setIdentifier("results");
    resultsScroll_ = std::make_shared<ui::ScrollView>();
    resultsScroll_->setDocumentView(resultsTable_);
    resultsScroll_->setHasVerticalScroller(true);
    resultsScroll_->setDrawsBackground(false);
    resultsScroll_->setBorderType(ui::BorderType::line);
    resultsScroll_->setHidden(true);
    addSubview(resultsScroll_);

    reload();

    // One slot: a view built later takes the name over.
    CurrentLocation::shared().observe(observerName, [weak] {
        if (auto v = weak.lock()) v->reload();
    });
    CurrentLocation::assessGatekeeper();
    CurrentLocation::shared().refresh();
}

// ---- State

bool WeatherLocationsView::currentRowOn() const { return !rows_.empty() && rows_.front().kind == Row::Kind::current; }

void WeatherLocationsView::changed() {
    if (onChange) onChange();
}

platform::TimerId WeatherLocationsView::later(double seconds, std::function<void(WeatherLocationsView&)> work) {
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::MainLoop::postAfter(seconds, [weak = weakSelf(), id, work = std::move(work)] {
        auto v = weak.lock();
        if (!v) return;
        v->timers_.erase(*id);
        work(*v);
    });
    timers_.insert(*id);
    return *id;
}

void WeatherLocationsView::reload() {
    rows_ = WeatherLocations::rows();
    table_->reloadData();
    wayBack_->setHidden(currentRowOn());
    setNeedsLayout();
    if (onHeightChange) onHeightChange();
    fetchMissingTemperatures();
}

double WeatherLocationsView::neededHeight(size_t rows, size_t results, bool wayBack) {
    const double list = std::max(rowHeight * double(rows) + (wayBack ? wayBackHeight : 0), rowHeight) + cardExtra;
    const double found = results ? double(std::min(results, resultRowsShown)) * resultRowHeight + resultsExtra : 0;
    return list + cardGap + searchHeight + found + resultsGap;
}

double WeatherLocationsView::neededHeight() const { return neededHeight(rows_.size(), results_.size(), !currentRowOn()); }

void WeatherLocationsView::layout() {
    const double w = bounds().width(), h = bounds().height();
    const bool wayBack = !currentRowOn();
    const double c = std::max(rowHeight * double(rows_.size()) + (wayBack ? wayBackHeight : 0), rowHeight) + cardExtra;
    listCard_->setFrame({0, h - c, w, c});
    listCard_->setNeedsLayout();
    const double below = wayBack ? wayBackHeight : 0;
    scroll_->setFrame({0, below, w, c - below});
    scroll_->setNeedsLayout();
    wayBack_->setFrame({0, 0, w, wayBackHeight});
    const Rect field{0, h - c - cardGap - searchHeight, w, searchHeight};
    search_->setFrame(field);
    const double e = double(std::min(results_.size(), resultRowsShown)) * resultRowHeight + resultsExtra;
    resultsScroll_->setFrame({0, field.minY() - resultsGap - e, w, e});
    resultsScroll_->setNeedsLayout();
    resultsScroll_->setHidden(results_.empty());
    View::layout();
}

// ---- Actions

void WeatherLocationsView::clickedRow() {
    const int r = table_->clickedRow();
    if (r < 0 || r >= int(rows_.size())) return;
    const Row& row = rows_[r];
    if (row.kind == Row::Kind::saved && row.place) WeatherLocations::select(WeatherLocations::Selection::place(row.place->id));
    else WeatherLocations::select(WeatherLocations::Selection::current());
    reload();
    changed();
}

void WeatherLocationsView::removeRow(ui::Control& sender) {
    const int r = sender.tag();
    if (r < 0 || r >= int(rows_.size())) return;
    const Row row = rows_[r];
    if (row.kind == Row::Kind::saved) {
        if (!row.place || !WeatherLocations::canRemove(row.place->id)) return;
        WeatherLocations::remove(row.place->id);
    } else {
        WeatherLocations::setCurrentEnabled(false); // refused while nothing is saved: shown as it was
    }
    reload();
    changed();
}

void WeatherLocationsView::showCurrentLocation() {
    WeatherLocations::setCurrentEnabled(true);
    reload();
    changed();
}

void WeatherLocationsView::allowLocation() {
    CurrentLocation::shared().request();
    pollForGrant(allowWatch);
}

void WeatherLocationsView::openLocationSettings() {
    CurrentLocation::shared().openSettings();
    pollForGrant(openWatch);
}

void WeatherLocationsView::pollForGrant(int remaining) {
    if (remaining < 1) return;
    const Access noted = CurrentLocation::shared().access();
    later(1, [noted, remaining](WeatherLocationsView& v) {
        if (!v.window()) return;
        int left = remaining - 1;
        if (CurrentLocation::shared().access() != noted) {
            CurrentLocation::shared().start();
            v.reload();
            v.changed();
            left = std::min(left, afterChangeWatch);
        }
        v.pollForGrant(left);
    });
}

void WeatherLocationsView::resultsChanged() {
    resultsTable_->reloadData();
    setNeedsLayout();
    if (onHeightChange) onHeightChange();
}

void WeatherLocationsView::searchChanged() {
    if (searchWork_) {
        platform::MainLoop::cancel(*searchWork_);
        timers_.erase(*searchWork_);
        searchWork_.reset();
    }
    // A newer search, or an emptied field, makes every earlier answer stale.
    const unsigned number = ++searchNumber_;
    const std::string text = search_->text();
    if (trimmedOfBlanks(text).empty()) {
        results_.clear();
        resultsChanged();
        return;
    }
    searchWork_ = later(PlaceSearch::debounce, [text, number](WeatherLocationsView& v) {
        v.searchWork_.reset();
        PlaceSearch::search(text, [weak = v.weakSelf(), number](std::vector<WeatherPlace> found) {
            auto view = weak.lock();
            if (!view || number != view->searchNumber_) return;
            view->results_ = std::move(found);
            view->resultsChanged();
        });
    });
}

void WeatherLocationsView::clickedResult() {
    const int r = resultsTable_->clickedRow();
    if (r < 0 || r >= int(results_.size())) return;
    const std::string id = WeatherLocations::add(results_[r]);
    WeatherLocations::select(WeatherLocations::Selection::place(id));
    search_->setText("");
    ++searchNumber_;
    results_.clear();
    resultsTable_->reloadData();
    reload();
    changed();
}

// ---- Temperatures

void WeatherLocationsView::fetchMissingTemperatures() {
    if (!temperatureFetch()) return;
    for (const Row& row : rows_) {
        if (!row.place) continue;
        const std::string key = temperatureKey(*row.place);
        if (tempCache().count(key) || inFlight_.count(key)) continue;
        inFlight_.insert(key);
        platform::dispatchGlobal(platform::QoS::Utility, [weak = weakSelf(), fetch = temperatureFetch(),
                                                          place = row.place->asLocation(), key] {
            const std::optional<int> temperature = fetch(place);
            platform::MainLoop::post([weak, key, temperature] {
                auto view = weak.lock();
                if (!view) return;
                view->inFlight_.erase(key);
                if (!temperature) return;
                tempCache()[key] = *temperature;
                view->table_->reloadData();
            });
        });
    }
}

// ---- Rows

std::shared_ptr<ui::View> WeatherLocationsView::makeRow(const Row& row, int index, double w) {
    auto view = std::make_shared<LocationRowView>(Rect{0, 0, w, rowHeight});
    const auto selection = WeatherLocations::selection();
    const bool saved = row.kind == Row::Kind::saved;
    view->isSelected = saved ? row.place && selection == WeatherLocations::Selection::place(row.place->id)
                             : selection == WeatherLocations::Selection::current();
    view->isLast = index == int(rows_.size()) - 1;
    const bool selected = view->isSelected;

    std::string title, detail;
    const char* symbol = "mappin.and.ellipse";
    const Access access = CurrentLocation::shared().access();
    if (saved) {
        title = row.place ? row.place->label : "";
        detail = row.place ? row.place->region : "";
    } else {
        title = "Current Location";
        const std::string zone = platform::intl::defaultTimeZone();
        const double now = platform::Clock::wall();
        if (access == Access::allowed) {
            symbol = "location.fill";
            if (WeatherLocations::currentFixIsStale(zone, now)) {
                detail = "Locating… showing " + WeatherLocations::activePlace(zone, now).display() + " for now";
            } else if (!row.place) {
                detail = "Locating…";
            } else if (!row.place->label.empty()) {
                detail = row.place->display();
            } else {
                char at[64];
                std::snprintf(at, sizeof at, "%.2f, %.2f", row.place->lat, row.place->lon);
                detail = at;
            }
        } else {
            symbol = "location.slash";
            if (access == Access::notAsked)
                detail = CurrentLocation::gatekeeper() == CurrentLocation::Gatekeeper::rejected
                             ? "This build lacks the Location entitlement, so macOS will not ask"
                             : "Not allowed yet";
            else
                detail = "Location is off";
            if (selected) detail += ", showing " + WeatherLocations::activePlace(zone, now).display();
        }
    }

    auto disc = std::make_shared<DiscView>(Rect{14, 12, 28, 28});
    disc->fill = selected ? Theme::gold().withAlpha(0.16) : Color::secondaryLabel().withAlpha(0.1);
    auto image = std::make_shared<ui::ImageView>(Rect{6, 6, 16, 16});
    image->setImage(placesSymbol(symbol, 13));
    image->setContentTintColor(selected ? Theme::gold() : Color::secondaryLabel());
    image->setIdentifier("symbol");
    image->setAccessibilityLabel(symbol);
    disc->addSubview(image);
    view->addSubview(disc);

    const double textWidth = std::max(w - 184, 60.0);
    view->addSubview(placesLabel(title, 13, selected ? FontWeight::Semibold : FontWeight::Regular, Color::label(),
                                 {52, detail.empty() ? 17.0 : 26.0, textWidth, 17}, "title"));
    if (!detail.empty())
        view->addSubview(placesLabel(detail, 11, FontWeight::Regular, Color::secondaryLabel(), {52, 9, textWidth, 14},
                                     "detail"));

    if (row.place) {
        const auto cached = tempCache().find(temperatureKey(*row.place));
        if (cached != tempCache().end()) {
            auto temp = placesLabel(std::to_string(cached->second) + "°", 17, FontWeight::Light, Color::label(),
                                    {w - 116, 15, 52, 22}, "temperature");
            temp->setAlignment(platform::TextAlignment::Right);
            view->addSubview(temp);
        }
    }

    if (saved && rows_.size() >= 3) {
        auto handle = std::make_shared<ui::ImageView>(Rect{w - 34, 19, 12, 14});
        handle->setImage(placesSymbol("line.3.horizontal", 11, "Drag to reorder"));
        handle->setContentTintColor(Color::quaternaryLabel());
        handle->setAccessibilityLabel("Drag to reorder");
        handle->setIdentifier("handle");
        view->addSubview(handle);
    }

    const auto weak = weakSelf();
    auto button = std::make_shared<ui::Button>();
    button->setBordered(false);
    button->setBezelStyle(ui::BezelStyle::Inline);
    if (saved || access == Access::allowed) {
        button->setFrame({w - 60, 15, 24, 22});
        button->setImage(placesSymbol("minus.circle", 15, "Remove"));
        button->setImagePosition(ui::ImagePosition::ImageOnly);
        button->setAccessibilityLabel("Remove");
        button->setContentTintColor(Color::tertiaryLabel());
        button->setTag(index);
        button->setIdentifier("remove");
        button->action = [weak](ui::Control& sender) {
            if (auto v = weak.lock()) v->removeRow(sender);
        };
        const bool removable = !saved || (row.place && WeatherLocations::canRemove(row.place->id));
        button->setEnabled(removable);
        button->setAlphaValue(removable ? 1 : 0.3);
        view->addSubview(button);
    } else {
        const bool ask = access == Access::notAsked;
        button->setFrame(ask ? Rect{w - 84, 14, 60, 24} : Rect{w - 92, 14, 68, 24});
        button->setTitle(ask ? "Allow" : "Open…");
        button->setFont(Theme::ui(11, FontWeight::Semibold));
        button->setContentTintColor(Theme::gold());
        button->setIdentifier(ask ? "allow" : "open");
        button->action = [weak, ask](ui::Control&) {
            auto v = weak.lock();
            if (!v) return;
            if (ask) v->allowLocation();
            else v->openLocationSettings();
        };
        auto pill = std::make_shared<DiscView>(button->frame());
        pill->fill = Theme::gold().withAlpha(0.14);
        pill->radius = button->frame().height() / 2;
        view->addSubview(pill);
        view->addSubview(button);
    }
    return view;
}

// ---- Table data source and delegate

int WeatherLocationsView::numberOfRows(ui::TableView& table) {
    return int(&table == resultsTable_.get() ? results_.size() : rows_.size());
}

std::shared_ptr<ui::View> WeatherLocationsView::viewForRow(ui::TableView& table, int row) {
    if (&table == resultsTable_.get()) {
        if (row < 0 || row >= int(results_.size())) return nullptr;
        const double w = table.bounds().width();
        auto cell = std::make_shared<ui::View>(Rect{0, 0, w, resultRowHeight});
        auto label = placesLabel(results_[row].display(), 12, FontWeight::Regular, Color::label(),
                                 {8, 5, std::max(w - 16, 10.0), 18}, "result");
        label->setAutoresizingMask(ui::autoresize::widthSizable);
        cell->addSubview(label);
        return cell;
    }
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    return makeRow(rows_[row], row, table.bounds().width());
}

std::optional<ui::PasteboardItem> WeatherLocationsView::pasteboardWriterForRow(ui::TableView& table, int row) {
    if (&table != table_.get() || row < 0 || row >= int(rows_.size()) || rows_[row].kind != Row::Kind::saved)
        return std::nullopt;
    ui::PasteboardItem item;
    item.setString(std::to_string(row), dragType);
    return item;
}

ui::DragOperation WeatherLocationsView::validateDrop(ui::TableView& table, const ui::DraggingInfo&, int row,
                                                     ui::TableDropOperation op) {
    if (&table != table_.get() || op != ui::TableDropOperation::above) return ui::dragOperation::none;
    // The Current Location row stays first.
    if (row == 0 && currentRowOn()) return ui::dragOperation::none;
    return ui::dragOperation::move;
}

bool WeatherLocationsView::acceptDrop(ui::TableView& table, const ui::DraggingInfo& info, int row,
                                      ui::TableDropOperation) {
    if (&table != table_.get()) return false;
    const auto text = info.draggingPasteboard().string(dragType);
    const auto dragged = text ? decimalIndex(*text) : std::nullopt;
    if (!dragged || *dragged >= long(rows_.size())) return false;
    const long k = currentRowOn() ? 1 : 0;
    const long from = *dragged - k, to = row - k;
    if (from < 0 || to < 0) return false;
    WeatherLocations::move(from, to);
    reload();
    changed();
    return true;
}

} // namespace orv
