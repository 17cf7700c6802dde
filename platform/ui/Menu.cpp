#include "platform/ui/Menu.hpp"

#include <algorithm>
#include <cctype>
#include <deque>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

namespace {

struct TrackingState {
    std::deque<MenuTracking::Answer> queue;
    std::function<MenuTracking::Answer(Menu&)> responder;
    std::vector<MenuTracking::Record> records;
    std::vector<Menu*> stack; // menus being tracked, outermost first
    std::vector<Point> at;    // where each popped menu was asked to show (screen)
    bool cancelled = false;
};

TrackingState& menuTracking() {
    static TrackingState t;
    return t;
}

constexpr double kRowHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kVerticalPad = 5;
constexpr double kLeftColumn = 22;
constexpr double kRightPad = 16;

std::string lowerKey(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string keyEquivalentText(const MenuItem& item) {
    if (item.keyEquivalent.empty()) return {};
    std::string out;
    uint64_t m = item.keyEquivalentModifierMask;
    const std::string& k = item.keyEquivalent;
    const bool upper = k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]));
    if (m & modifier::control) out += "\u2303";
    if (m & modifier::option) out += "\u2325";
    if ((m & modifier::shift) || upper) out += "\u21e7";
    if (m & modifier::command) out += "\u2318";
    if (k == "\r") out += "\u21a9";
    else if (k == "\x1b") out += "\u238b";
    else if (k == ",") out += ",";
    else
        for (char c : k) out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

Font menuFont(const Menu& m) { return m.font ? *m.font : Font::system(Font::menuBarFontSize); }

// A change to the main menu's rows reaches the window server, which shows them.
void noteChanged(const Menu* m) {
    if (!m) return;
    while (m->supermenu()) m = m->supermenu();
    auto& app = Application::shared();
    if (m == app.mainMenu().get()) app.mainMenuChanged();
}

} // namespace

// ---- MenuItem

MenuItem::MenuItem(std::string t, std::function<void(MenuItem&)> a, std::string key)
    : title(std::move(t)), keyEquivalent(std::move(key)), action(std::move(a)) {}

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::function<void(MenuItem&)> action,
                                         std::string keyEquivalent) {
    return std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) {
    if (submenu_) submenu_->supermenu_ = nullptr;
    submenu_ = std::move(m);
    if (submenu_) submenu_->supermenu_ = menu_;
    noteChanged(menu_);
}

bool MenuItem::perform() {
    if (!enabled_ || separator_) return false;
    auto keep = weak_from_this().lock();
    if (!action) return !actionName.empty() && Application::shared().sendAction(actionName);
    auto run = action; // the action may replace itself
    run(*this);
    // Its check mark or its neighbours may have changed with it.
    if (keep) noteChanged(keep->menu_);
    return true;
}

bool MenuItem::hasTarget() const {
    return action || (!actionName.empty() && Application::shared().canSendAction(actionName));
}

// ---- Menu

Menu::Menu(std::string t) : title(std::move(t)) {}

std::shared_ptr<Menu> Menu::make(std::string title) { return std::make_shared<Menu>(std::move(title)); }

std::shared_ptr<MenuItem> Menu::addItem(std::shared_ptr<MenuItem> item) {
    insertItem(item, items_.size());
    return item;
}

std::shared_ptr<MenuItem> Menu::addItem(std::string t, std::function<void(MenuItem&)> a, std::string key) {
    return addItem(MenuItem::make(std::move(t), std::move(a), std::move(key)));
}

void Menu::addSeparator() { addItem(MenuItem::separator()); }

void Menu::insertItem(std::shared_ptr<MenuItem> item, size_t index) {
    if (!item) return;
    if (item->menu_ && item->menu_ != this) item->menu_->removeItem(item);
    std::erase(items_, item);
    index = std::min(index, items_.size());
    item->menu_ = this;
    if (item->submenu_) item->submenu_->supermenu_ = this;
    items_.insert(items_.begin() + long(index), std::move(item));
    noteChanged(this);
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    (*it)->menu_ = nullptr;
    items_.erase(it);
    noteChanged(this);
}

void Menu::removeItemAt(size_t index) {
    if (index < items_.size()) removeItem(items_[index]);
}

void Menu::removeAllItems() {
    for (auto& i : items_) i->menu_ = nullptr;
    items_.clear();
    noteChanged(this);
}

std::shared_ptr<MenuItem> Menu::item(size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& t) const {
    for (auto& i : items_)
        if (!i->isSeparator() && i->title == t) return i;
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const {
    for (auto& i : items_)
        if (i->tag == tag) return i;
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithIdentifier(const std::string& id) const {
    for (auto& i : items_)
        if (i->identifier == id) return i;
    return nullptr;
}

std::optional<size_t> Menu::indexOf(const MenuItem& item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return i;
    return std::nullopt;
}

void Menu::update() {
    if (needsUpdate) needsUpdate(*this);
    if (!autoenablesItems) return;
    for (auto& i : items_) {
        if (i->isSeparator()) continue;
        if (i->hasSubmenu() && !i->action)
            i->enabled_ = true;
        else
            i->enabled_ = i->hasTarget() && (!validate || validate(*i));
    }
}

bool Menu::performKeyEquivalent(const Event& e) {
    if (e.type != EventType::KeyDown) return false;
    update();
    const uint64_t relevant = modifier::command | modifier::control | modifier::option | modifier::shift;
    const std::string pressed = lowerKey(e.charactersIgnoringModifiers);
    auto items = items_;
    for (auto& i : items) {
        if (i->isSeparator()) continue;
        if (i->hasSubmenu() && i->submenu()->performKeyEquivalent(e)) return true;
        if (i->keyEquivalent.empty()) continue;
        if (i->hidden && !i->allowsKeyEquivalentWhenHidden) continue;
        const std::string& k = i->keyEquivalent;
        const bool upper = k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]));
        uint64_t want = i->keyEquivalentModifierMask & relevant;
        if (upper) want |= modifier::shift;
        if ((e.modifierFlags & relevant) != want || lowerKey(k) != pressed) continue;
        return i->perform();
    }
    return false;
}

bool Menu::performActionForItem(size_t index) {
    auto i = item(index);
    return i && i->perform();
}

namespace {
void postTrackingNote(const std::string& name, Menu& menu) {
    Notification n;
    n.name = name;
    n.object = static_cast<const void*>(&menu);
    n.userInfo["menu"] = menu.weak_from_this();
    NotificationCenter::defaultCenter().post(n);
}
} // namespace

bool Menu::popUp(const MenuItem*, Point location, const View* view) {
    assertMain("Menu::popUp");
    auto keep = weak_from_this().lock();
    auto& t = menuTracking();

    MenuTracking::Record rec;
    rec.menuTitle = title;
    rec.location = view ? view->convertRectToScreen({location, Size{}}).origin : location;
    rec.viewIdentifier = view ? view->identifier() : std::string();
    rec.time = Clock::uptime();

    update();
    if (willOpen) willOpen(*this);
    for (auto& i : items_)
        if (!i->hidden) rec.itemTitles.push_back(i->isSeparator() ? "-" : i->title);

    MainLoop::enterTracking();
    t.at.push_back(rec.location);
    t.stack.push_back(this);
    t.cancelled = false;
    postTrackingNote(menuNote::didBeginTracking, *this);
    MenuTracking::Answer answer;
    if (t.responder) {
        auto responder = t.responder;
        answer = responder(*this);
    } else if (!t.queue.empty()) {
        answer = t.queue.front();
        t.queue.pop_front();
    }

    std::shared_ptr<MenuItem> chosen;
    if (t.cancelled) {
        rec.outcome = "cancelled";
    } else if (answer.kind == MenuTracking::Answer::Kind::Dismiss) {
        rec.outcome = "dismissed";
    } else {
        Menu* current = this;
        std::string shownPath;
        const bool byIndex = answer.kind == MenuTracking::Answer::Kind::PickIndex;
        const size_t steps = byIndex ? answer.indexPath.size() : answer.path.size();
        for (size_t step = 0; step < steps && current; ++step) {
            std::shared_ptr<MenuItem> found;
            if (byIndex) {
                found = current->item(answer.indexPath[step]);
            } else {
                for (auto& i : current->items_)
                    if (!i->isSeparator() && !i->hidden && i->title == answer.path[step]) {
                        found = i;
                        break;
                    }
            }
            const std::string name = byIndex ? (found ? found->title : "#" + std::to_string(answer.indexPath[step]))
                                             : answer.path[step];
            shownPath += (shownPath.empty() ? "" : " > ") + name;
            if (!found || found->isSeparator() || found->hidden) {
                rec.outcome = "refused " + shownPath + " (not found)";
                break;
            }
            if (!found->isEnabled()) {
                rec.outcome = "refused " + shownPath + " (disabled)";
                break;
            }
            if (step + 1 < steps) {
                if (!found->hasSubmenu()) {
                    rec.outcome = "refused " + shownPath + " (no submenu)";
                    break;
                }
                current = found->submenu().get();
                t.stack.push_back(current);
                current->update();
                if (current->willOpen) current->willOpen(*current);
                continue;
            }
            if (found->hasSubmenu() && !found->action) {
                rec.outcome = "refused " + shownPath + " (opens a submenu)";
                break;
            }
            chosen = found;
            rec.outcome = "picked " + shownPath;
        }
        if (steps == 0) rec.outcome = "dismissed";
    }

    // Close submenus, then the menu itself.
    while (t.stack.size() > 1 && t.stack.back() != this) {
        Menu* sub = t.stack.back();
        t.stack.pop_back();
        if (sub->didClose) sub->didClose(*sub);
    }
    if (!t.stack.empty()) t.stack.pop_back();
    if (!t.at.empty()) t.at.pop_back();
    t.cancelled = false;
    postTrackingNote(menuNote::didEndTracking, *this);
    MainLoop::leaveTracking();
    if (didClose) didClose(*this);

    rec.chose = chosen != nullptr;
    if (t.records.size() >= MenuTracking::keptRecords) t.records.erase(t.records.begin());
    t.records.push_back(rec);
    if (chosen) chosen->perform();
    return rec.chose;
}

void Menu::cancelTracking() {
    if (isTracking()) menuTracking().cancelled = true;
}

bool Menu::isTracking() const {
    auto& s = menuTracking().stack;
    return std::find(s.begin(), s.end(), this) != s.end();
}

Size Menu::size() const {
    const Font f = menuFont(*this);
    double width = minimumWidth, height = 2 * kVerticalPad;
    for (auto& i : items_) {
        if (i->hidden) continue;
        if (i->isSeparator()) {
            height += kSeparatorHeight;
            continue;
        }
        if (i->view) {
            height += i->view->frame().height();
            width = std::max(width, std::ceil(i->view->frame().width()));
            continue;
        }
        height += kRowHeight;
        double w = kLeftColumn + 10.0 * i->indentationLevel + text::width(i->title, f) + kRightPad;
        if (i->image) w += i->image->size().width + 6;
        const std::string k = keyEquivalentText(*i);
        if (!k.empty()) w += 24 + text::width(k, f);
        if (i->hasSubmenu()) w += 24;
        width = std::max(width, std::ceil(w));
    }
    return {std::max(width, 60.0), height};
}

std::shared_ptr<MenuItem> Menu::itemAtOffset(double y) const {
    double top = kVerticalPad;
    for (auto& i : items_) {
        if (i->hidden) continue;
        const double h = i->isSeparator() ? kSeparatorHeight : i->view ? i->view->frame().height() : kRowHeight;
        if (y >= top && y < top + h) return i->isSeparator() ? nullptr : i;
        top += h;
    }
    return nullptr;
}

std::optional<Bitmap> Menu::renderBitmap(double scale, const MenuItem* highlighted) const {
    const Size sz = size();
    auto bmp = Bitmap::make(sz, scale);
    if (!bmp) return std::nullopt;
    Context ctx(*bmp);
    const Font f = menuFont(*this);
    ctx.setFillColor(Color::windowBackground());
    ctx.fill(Path::roundedRect({0, 0, sz.width, sz.height}, 6));
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect({0.5, 0.5, sz.width - 1, sz.height - 1}, 5.5));
    double y = kVerticalPad; // top-down
    for (auto& i : items_) {
        if (i->hidden) continue;
        if (i->isSeparator()) {
            ctx.setFillColor(Color::separator());
            ctx.fillRect({10, y + kSeparatorHeight / 2 - 0.5, sz.width - 20, 1});
            y += kSeparatorHeight;
            continue;
        }
        if (i->view) {
            if (auto drawn = i->view->renderBitmap(scale, ctx.appearance()))
                ctx.drawBitmap(*drawn, {0, y, i->view->frame().width(), i->view->frame().height()});
            y += i->view->frame().height();
            continue;
        }
        const bool lit = i.get() == highlighted && i->isEnabled();
        if (lit) {
            ctx.setFillColor(Color::controlAccent());
            ctx.fill(Path::roundedRect({5, y, sz.width - 10, kRowHeight}, 4));
        }
        const Color ink = lit ? Color::whiteColor() : i->isEnabled() ? Color::label() : Color::tertiaryLabel();
        TextAttributes a;
        a.font = f;
        a.color = ink;
        const double baselineTop = y + (kRowHeight - f.lineHeight()) / 2;
        if (i->state != ControlState::Off) {
            TextLayout mark(AttributedString(i->state == ControlState::On ? "\u2713" : "\u2013", a));
            mark.draw(ctx, {7, baselineTop});
        }
        double x = kLeftColumn + 10.0 * i->indentationLevel;
        if (i->image) {
            const Size is = i->image->size();
            Image img = i->image->isTemplate() ? i->image->tinted(ink) : *i->image;
            ctx.drawImage(img, {x, y + (kRowHeight - is.height) / 2, is.width, is.height});
            x += is.width + 6;
        }
        TextLayout label(AttributedString(i->title, a));
        label.draw(ctx, {x, baselineTop});
        const std::string k = keyEquivalentText(*i);
        if (!k.empty()) {
            TextAttributes ka = a;
            if (!lit) ka.color = Color::secondaryLabel();
            TextLayout key(AttributedString(k, ka));
            key.draw(ctx, {sz.width - kRightPad - key.size().width, baselineTop});
        }
        if (i->hasSubmenu()) {
            TextLayout chev(AttributedString("\u203a", a));
            chev.draw(ctx, {sz.width - kRightPad - chev.size().width, baselineTop});
        }
        y += kRowHeight;
    }
    return bmp;
}

// ---- MenuTracking

MenuTracking::Answer MenuTracking::pick(const std::string& titlePath) {
    Answer a;
    a.kind = Answer::Kind::Pick;
    size_t start = 0;
    for (;;) {
        size_t at = titlePath.find(" > ", start);
        a.path.push_back(titlePath.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 3;
    }
    return a;
}

MenuTracking::Answer MenuTracking::pickIndex(std::vector<size_t> indexPath) {
    Answer a;
    a.kind = Answer::Kind::PickIndex;
    a.indexPath = std::move(indexPath);
    return a;
}

MenuTracking::Answer MenuTracking::dismiss() { return Answer{}; }

void MenuTracking::script(Answer answer) { menuTracking().queue.push_back(std::move(answer)); }

void MenuTracking::setResponder(std::function<Answer(Menu&)> responder) {
    menuTracking().responder = std::move(responder);
}

size_t MenuTracking::pendingAnswers() { return menuTracking().queue.size(); }

const std::vector<MenuTracking::Record>& MenuTracking::records() { return menuTracking().records; }

std::optional<MenuTracking::Record> MenuTracking::last() {
    auto& r = menuTracking().records;
    if (r.empty()) return std::nullopt;
    return r.back();
}

std::optional<Point> MenuTracking::trackingLocation() {
    auto& at = menuTracking().at;
    return at.empty() ? std::nullopt : std::optional<Point>(at.back());
}

Menu* MenuTracking::trackingMenu() {
    auto& s = menuTracking().stack;
    return s.empty() ? nullptr : s.back();
}

void MenuTracking::resetForTests() {
    auto& t = menuTracking();
    t.queue.clear();
    t.responder = nullptr;
    t.records.clear();
    t.stack.clear();
    t.at.clear();
    t.cancelled = false;
}

} // namespace platform::ui
