#include "platform/ui/Screen.hpp"

#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

constexpr double kDockHeight = 56;
constexpr double kNotchedBar = 37;
constexpr double kPlainBar = 24;

std::shared_ptr<ScreenProvider>& providerSlot() {
    static std::shared_ptr<ScreenProvider> p = std::make_shared<InMemoryScreenProvider>();
    return p;
}

} // namespace

InMemoryScreenProvider::InMemoryScreenProvider() : list_{builtInNotched()} {}

InMemoryScreenProvider::InMemoryScreenProvider(std::vector<ScreenDescription> list)
    : list_(std::move(list)) {}

void InMemoryScreenProvider::setScreens(std::vector<ScreenDescription> list) {
    list_ = std::move(list);
    Screen::parametersChanged();
}

ScreenDescription InMemoryScreenProvider::builtInNotched() {
    ScreenDescription d;
    d.displayId = 1;
    d.uuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
    d.name = "Built-in Retina Display";
    d.builtIn = true;
    d.frame = Rect(0, 0, 1512, 982);
    d.visibleFrame = Rect(0, kDockHeight, 1512, 982 - kNotchedBar - kDockHeight);
    d.backingScale = 2;
    const double side = 664;
    d.auxiliaryTopLeftArea = Rect(0, 982 - kNotchedBar, side, kNotchedBar);
    d.auxiliaryTopRightArea = Rect(1512 - side, 982 - kNotchedBar, side, kNotchedBar);
    return d;
}

ScreenDescription InMemoryScreenProvider::external(uint32_t id, Rect frame, std::string name, bool hasDock) {
    ScreenDescription d;
    d.displayId = id;
    d.uuid = "6E0F2C44-1B7A-4C1E-9D35-00000000000" + std::to_string(id % 10);
    d.name = std::move(name);
    d.builtIn = false;
    d.frame = frame;
    const double dock = hasDock ? kDockHeight : 0;
    d.visibleFrame = Rect(frame.minX(), frame.minY() + dock, frame.width(),
                          frame.height() - kPlainBar - dock);
    d.backingScale = 2;
    return d;
}

std::vector<Screen> Screen::screens() {
    std::vector<Screen> out;
    if (auto p = providerSlot())
        for (auto& d : p->screens()) out.emplace_back(std::move(d));
    return out;
}

std::optional<Screen> Screen::primary() {
    auto list = screens();
    if (list.empty()) return std::nullopt;
    return list.front();
}

std::optional<Screen> Screen::main() {
    auto list = screens();
    if (list.empty()) return std::nullopt;
    if (auto key = Application::shared().keyWindow(); key && key->isVisible())
        if (auto s = containing(key->frame())) return s;
    if (auto p = providerSlot()) {
        if (auto bar = p->activeBarDisplay())
            for (auto& s : list)
                if (s.displayId() == *bar) return s;
    }
    return list.front();
}

std::optional<Screen> Screen::containing(const Rect& rect) {
    std::optional<Screen> best;
    double bestArea = 0;
    for (auto& s : screens()) {
        Rect i = s.frame().intersection(rect);
        double area = i.width() * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

std::optional<Screen> Screen::at(Point p) {
    for (auto& s : screens())
        if (s.frame().contains(p)) return s;
    return std::nullopt;
}

void Screen::setProvider(std::shared_ptr<ScreenProvider> provider) {
    providerSlot() = std::move(provider);
    parametersChanged();
}

std::shared_ptr<ScreenProvider> Screen::provider() { return providerSlot(); }

void Screen::resetProvider() { providerSlot() = std::make_shared<InMemoryScreenProvider>(); }

void Screen::parametersChanged() {
    NotificationCenter::defaultCenter().post(note::appDidChangeScreenParameters,
                                             NotificationObject(Application::noteObject()));
}

double Screen::safeAreaTopInset() const {
    return d_.auxiliaryTopLeftArea || d_.auxiliaryTopRightArea ? menuBarHeight() : 0;
}

std::optional<uint32_t> Screen::screenNumber() const {
    if (!d_.hasScreenNumber) return std::nullopt;
    return d_.displayId;
}

} // namespace platform::ui
