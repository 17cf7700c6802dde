#include "platform/ui/StatusBar.hpp"

#include <algorithm>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"

namespace platform::ui {

// ---- LocalStatusBarHost

double LocalStatusBarHost::itemWidth(const StatusItemRecord& r) {
    if (r.length >= 0) return r.length;
    if (r.length == StatusItem::squareLength) return StatusItem::squareContent + 2 * padding;
    return r.contentWidth + 2 * padding;
}

std::optional<bool> LocalStatusBarHost::storedVisibility(const std::string& name) const {
    for (auto& [n, v] : visibility_)
        if (n == name) return v;
    return std::nullopt;
}

void LocalStatusBarHost::setStoredVisibility(const std::string& name, bool visible) {
    for (auto& [n, v] : visibility_)
        if (n == name) {
            v = visible;
            return;
        }
    visibility_.emplace_back(name, visible);
}

StatusItemAdded LocalStatusBarHost::addItem(const StatusItemRecord& record) {
    Entry e{next_++, record};
    if (e.record.autosaveName.empty()) e.record.autosaveName = "Item-" + std::to_string(unnamed_++);
    e.record.visible = storedVisibility(e.record.autosaveName).value_or(true);
    entries_.push_back(e);
    return {e.handle, e.record.autosaveName, e.record.visible};
}

void LocalStatusBarHost::updateItem(StatusItemHandle handle, const StatusItemRecord& record) {
    for (auto& e : entries_) {
        if (e.handle != handle) continue;
        const std::string name = e.record.autosaveName;
        if (record.visible != e.record.visible) setStoredVisibility(name, record.visible);
        e.record = record;
        e.record.autosaveName = name;
        return;
    }
}

StatusItemAdded LocalStatusBarHost::renameItem(StatusItemHandle handle, const StatusItemRecord& record) {
    for (auto& e : entries_) {
        if (e.handle != handle) continue;
        e.record = record;
        if (e.record.autosaveName.empty()) e.record.autosaveName = "Item-" + std::to_string(unnamed_++);
        e.record.visible = storedVisibility(e.record.autosaveName).value_or(true);
        return {handle, e.record.autosaveName, e.record.visible};
    }
    return {};
}

void LocalStatusBarHost::removeItem(StatusItemHandle handle) {
    std::erase_if(entries_, [&](const Entry& e) { return e.handle == handle; });
}

std::optional<Rect> LocalStatusBarHost::itemWindowFrame(StatusItemHandle handle) const {
    auto screen = Screen::primary();
    if (auto p = Screen::provider())
        if (auto bar = p->activeBarDisplay())
            for (auto& s : Screen::screens())
                if (s.displayId() == *bar) screen = s;
    if (!screen) return std::nullopt;
    const double h = screen->menuBarHeight();
    if (h <= 0) return std::nullopt;
    const Rect f = screen->frame();
    double cursor = f.maxX() - rightInset;
    for (auto& e : entries_) {
        if (!e.record.visible) {
            if (e.handle == handle) return std::nullopt;
            continue;
        }
        const double w = itemWidth(e.record);
        const double left = cursor - w;
        if (e.handle == handle) {
            if (w <= 0) return Rect(left, f.maxY() - h, 0, h);
            return Rect(left - spacing / 2, f.maxY() - h, w + spacing, h);
        }
        if (w > 0) cursor = left - spacing;
    }
    return std::nullopt;
}

// ---- StatusBarButton

StatusBarButton::StatusBarButton(StatusItem* item) : item_(item) {
    setBordered(false);
    setFont(Font::system(Font::menuBarFontSize));
    setAccessibilityRole("AXButton");
}

void StatusBarButton::setAppearsDisabled(bool on) {
    appearsDisabled_ = on;
    setNeedsDisplay();
    attributesChanged();
}

void StatusBarButton::attributesChanged() {
    if (item_) item_->sync();
}

Size StatusBarButton::intrinsicContentSize() const { return contentSize(); }

bool StatusBarButton::mouseDown(const Event& e) {
    if (item_ && item_->menu()) {
        auto keep = weak_from_this().lock();
        auto menu = item_->menu();
        setHighlighted(true);
        menu->popUp(nullptr, {0, 0}, this);
        setHighlighted(false);
        return true;
    }
    return Button::mouseDown(e);
}

bool StatusBarButton::rightMouseDown(const Event& e) {
    if (item_ && item_->menu() && !(sendActionOn & mask::rightMouseDown)) return mouseDown(e);
    if (sendActionOn & mask::rightMouseUp) return true; // acts on the release
    return Button::rightMouseDown(e);
}

bool StatusBarButton::rightMouseUp(const Event& e) {
    if (isEnabled() && (sendActionOn & mask::rightMouseUp)) {
        click();
        return true;
    }
    return Button::rightMouseUp(e);
}

// ---- StatusItem

StatusItem::~StatusItem() {
    leave();
    if (button_) button_->item_ = nullptr;
    if (window_) window_->setContentView(nullptr);
}

void StatusItem::enter(std::optional<std::string> autosaveName) {
    button_ = std::make_shared<StatusBarButton>(this);
    window_ = std::make_shared<Window>(Rect(0, 0, 1, 1), style::borderless);
    window_->setLevel(level::status);
    window_->setBackgroundColor(Color::clear());
    window_->setOpaque(false);
    window_->setHasShadow(false);
    window_->setReleasedWhenClosed(false);
    window_->setContentView(button_);
    autosave_ = autosaveName.value_or("");
    auto added = StatusBar::system().host().addItem(record());
    handle_ = added.handle;
    autosave_ = added.autosaveName;
    visible_ = added.visible;
    StatusBar::system().layoutChanged();
}

void StatusItem::leave() {
    if (removed_) return;
    removed_ = true;
    if (handle_) StatusBar::system().host().removeItem(handle_);
    if (window_) window_->orderOut();
    StatusBar::system().forget(this);
    StatusBar::system().layoutChanged();
    if (button_)
        NotificationCenter::defaultCenter().post(note::statusItemDidLeave,
                                                 NotificationObject(static_cast<const void*>(button_.get())));
}

namespace {
// A picture inside a title stands in its text as U+FFFC; what other processes
// read of the title is its words.
std::string wordsOnly(std::string title) {
    static const std::string replacement = "\xEF\xBF\xBC";
    for (auto at = title.find(replacement); at != std::string::npos; at = title.find(replacement, at))
        title.erase(at, replacement.size());
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}
} // namespace

StatusItemRecord StatusItem::record() const {
    StatusItemRecord r;
    r.autosaveName = autosave_;
    r.length = length_;
    if (button_) {
        r.contentWidth = button_->intrinsicContentSize().width;
        r.title = wordsOnly(button_->title());
        r.description = button_->accessibilityLabel();
        if (r.description.empty() && button_->image()) r.description = button_->image()->accessibilityDescription();
        r.toolTip = button_->toolTip();
        r.alpha = button_->alphaValue();
        r.appearsDisabled = button_->appearsDisabled();
    }
    r.identifier = autosave_;
    r.visible = visible_;
    r.artVersion = artVersion_;
    return r;
}

void StatusItem::sync() {
    if (removed_ || !handle_ || syncing_) return;
    syncing_ = true;
    ++artVersion_;
    StatusBar::system().host().updateItem(handle_, record());
    syncing_ = false;
    StatusBar::system().layoutChanged();
}

void StatusItem::refreshWindow() {
    if (!window_) return;
    std::optional<Rect> f;
    if (!removed_ && visible_) f = StatusBar::system().host().itemWindowFrame(handle_);
    if (f) {
        window_->setFrame(*f);
        if (!window_->isVisible()) window_->orderFront();
    } else {
        window_->orderOut();
    }
}

void StatusItem::setLength(double length) {
    if (length == length_) return;
    length_ = length;
    sync();
}

void StatusItem::setVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    sync();
}

void StatusItem::setAutosaveName(const std::string& name) {
    if (name == autosave_ || removed_) return;
    autosave_ = name;
    auto added = StatusBar::system().host().renameItem(handle_, record());
    if (added.handle) {
        autosave_ = added.autosaveName;
        visible_ = added.visible;
    }
    StatusBar::system().layoutChanged();
}

std::optional<std::string> StatusItem::artPNG() const {
    if (!button_ || button_->frame().size.isEmpty()) return std::nullopt;
    auto bmp = button_->renderBitmap(Bitmap::defaultScale, Application::shared().effectiveAppearance());
    if (!bmp) return std::nullopt;
    return bmp->pngData();
}

// ---- StatusBar

StatusBar& StatusBar::system() {
    static StatusBar* bar = new StatusBar();
    return *bar;
}

StatusBar::StatusBar() : host_(std::make_shared<LocalStatusBarHost>()) {}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) {
    assertMain("StatusBar::statusItem");
    std::shared_ptr<StatusItem> item(new StatusItem());
    item->length_ = length;
    items_.push_back(item.get());
    item->enter(std::nullopt);
    return item;
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length, const std::string& autosaveName) {
    assertMain("StatusBar::statusItem");
    std::shared_ptr<StatusItem> item(new StatusItem());
    item->length_ = length;
    items_.push_back(item.get());
    item->enter(autosaveName);
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (item) item->leave();
}

double StatusBar::thickness() const { return host_->thickness(); }

std::vector<std::shared_ptr<StatusItem>> StatusBar::items() const {
    std::vector<std::shared_ptr<StatusItem>> out;
    for (StatusItem* i : items_)
        if (auto sp = i->weak_from_this().lock()) out.push_back(sp);
    return out;
}

std::shared_ptr<StatusItem> StatusBar::item(StatusItemHandle handle) const {
    for (StatusItem* i : items_)
        if (i->handle_ == handle) return i->weak_from_this().lock();
    return nullptr;
}

std::shared_ptr<StatusItem> StatusBar::itemNamed(const std::string& autosaveName) const {
    for (StatusItem* i : items_)
        if (i->autosave_ == autosaveName) return i->weak_from_this().lock();
    return nullptr;
}

void StatusBar::setHost(std::shared_ptr<StatusBarHost> host) {
    if (!host) host = std::make_shared<LocalStatusBarHost>();
    for (StatusItem* i : items_) host_->removeItem(i->handle_);
    host_ = std::move(host);
    for (StatusItem* i : items_) {
        auto added = host_->addItem(i->record());
        i->handle_ = added.handle;
        i->autosave_ = added.autosaveName;
        i->visible_ = added.visible;
    }
    layoutChanged();
}

void StatusBar::beginChanges() {
    if (batching_++ == 0) host_->beginChanges();
}

void StatusBar::endChanges() {
    if (batching_ == 0 || --batching_ > 0) return;
    host_->endChanges();
    layoutChanged();
}

void StatusBar::layoutChanged() {
    if (batching_ > 0) return; // once, at the end
    auto list = items_;
    for (StatusItem* i : list)
        if (std::find(items_.begin(), items_.end(), i) != items_.end()) i->refreshWindow();
}

bool StatusBar::press(StatusItemHandle handle, int mouseButton, uint64_t modifiers, int clickCount) {
    auto i = item(handle);
    if (!i || !i->visible_ || !i->window_ || !i->window_->isVisible()) return false;
    const Rect b = i->button_->bounds();
    const Point at = i->button_->convertToWindow({b.midX(), b.midY()});
    EventType down = EventType::LeftMouseDown, up = EventType::LeftMouseUp;
    if (mouseButton == 1) {
        down = EventType::RightMouseDown;
        up = EventType::RightMouseUp;
    } else if (mouseButton >= 2) {
        down = EventType::OtherMouseDown;
        up = EventType::OtherMouseUp;
    }
    auto& app = Application::shared();
    app.sendEvent(Event::mouse(down, at, i->window_, modifiers, clickCount));
    app.sendEvent(Event::mouse(up, at, i->window_, modifiers, clickCount));
    return true;
}

std::optional<std::string> StatusBar::artPNG(StatusItemHandle handle) const {
    auto i = item(handle);
    return i ? i->artPNG() : std::nullopt;
}

void StatusBar::forget(StatusItem* item) { std::erase(items_, item); }

void StatusBar::resetForTests() {
    auto list = items_;
    for (StatusItem* i : list) i->leave();
    items_.clear();
    batching_ = 0;
    host_ = std::make_shared<LocalStatusBarHost>();
}

} // namespace platform::ui
