#include "Orvelline/wizard/DragCompanion.hpp"

#include <cstdio>
#include <filesystem>

#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/wizard/PermissionDragHelper.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Pasteboard.hpp"

namespace orv {

const std::set<std::string>& QVDragCompanion::dragCapablePanes() {
    static const std::set<std::string> panes = [] {
        std::set<std::string> s;
        for (const auto& p : QVPermissionDragHelper::Pane::allCases()) s.insert(p.settingsURL());
        return s;
    }();
    return panes;
}

bool QVDragCompanion::isDragCapable(const QVPermission& permission) {
    // The pane it opens may be Input Monitoring in place of Accessibility;
    // both are drag-capable, so the declared pane answers the same.
    return dragCapablePanes().count(permission.settingsURL) > 0;
}

QVDragCompanion::Adapter& QVDragCompanion::shared() {
    static auto* adapter = new Adapter();
    return *adapter;
}

void QVDragCompanion::Adapter::show(const QVWizardProduct& product, const QVWizardBrand& brand,
                                    const QVPermission& permission, Mode mode, Arrival arrival) {
    const auto pane = QVPermissionDragHelper::Pane::fromSettingsURL(permission.openURL());
    if (!pane) return;
    permissionID_ = permission.id;
    lastShownID_ = permission.id;
    QVPermissionDragHelper::Request request;
    request.appName = product.name;
    request.pane = *pane;
    request.mode = mode == Mode::manualAdd ? QVPermissionDragHelper::Mode::add : QVPermissionDragHelper::Mode::notInList;
    request.accent = [brand](bool dark) { return QVResolvedBrand(brand, dark).accentText; };
    request.openSettings = false; // the caller opened System Settings already
    request.onBack = [] {
        platform::ui::Application::shared().activate(true);
        QVPermissionWizard::bringWindowForward();
    };
    if (arrival)
        request.arrival = [arrival](const platform::Rect& tile, const std::optional<platform::Image>& picture) {
            arrival(tile, picture);
        };
    QVPermissionDragHelper::present(std::move(request));
}

void QVDragCompanion::Adapter::hide() {
    permissionID_.reset();
    QVPermissionDragHelper::hide();
}

void QVDragCompanion::Adapter::hide(const std::string& ifFor) {
    if (permissionID_ != ifFor) return;
    hide();
}

void QVDragCompanion::Adapter::confirm(const std::string& ifFor) {
    if (permissionID_ != ifFor) return;
    permissionID_.reset();
    QVPermissionDragHelper::confirmGranted(std::nullopt);
}

bool QVDragCompanion::Adapter::isShowing() const { return QVPermissionDragHelper::isShowing(); }

bool QVDragCompanion::selftest(bool helperPassed) {
    const auto make = [](const std::string& url) {
        return QVPermission("probe", "Probe", "", {}, "", url, [] { return false; });
    };
    std::vector<std::string> failed;
    if (!isDragCapable(make(QVPermissionProbes::Pane::accessibility))) failed.push_back("Accessibility drag-capable");
    if (!isDragCapable(make(QVPermissionProbes::Pane::fullDisk))) failed.push_back("Full Disk Access drag-capable");
    if (isDragCapable(make(QVPermissionProbes::Pane::microphone))) failed.push_back("Microphone decoy");
    if (isDragCapable(make(QVPermissionProbes::Pane::loginItems))) failed.push_back("Login Items decoy");
    if (failed.empty()) {
        std::printf("drag-companion adapter selftest OK (2 capable, 2 decoys)\n");
    } else {
        std::string names;
        for (const auto& f : failed) names += (names.empty() ? "" : "; ") + f;
        std::printf("drag-companion adapter selftest FAILED: %s\n", names.c_str());
    }
    return helperPassed && failed.empty();
}

void QVPermissionWizard::showDragCompanion(const QVPermission& permission, QVDragCompanion::Mode mode,
                                           QVDragCompanion::Arrival arrival) {
    const QVWizardBrand* configured = brand();
    if (!configured) return;
    QVDragCompanion::shared().show(product, *configured, permission, mode, std::move(arrival));
}

std::string QVPermissionWizard::pickerPath(const std::string& bundlePath, const std::optional<std::string>& home) {
    std::string trimmed = bundlePath;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::filesystem::path bundle = std::filesystem::path(trimmed).lexically_normal();
    const std::string name = bundle.stem().string();
    std::string folderText = bundle.parent_path().string();
    while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
    if (folderText == "/Applications") return "Applications > " + name;
    const std::string homeDir = home ? *home : platform::fs::home();
    if (folderText == std::filesystem::path(homeDir + "/Applications").lexically_normal().string())
        return "Applications in your home folder > " + name;
    return std::filesystem::path(folderText).filename().string() + " > " + name;
}

std::optional<std::string> QVPermissionWizard::plusLine(const QVPermission& permission, const std::string& bundlePath) {
    if (!QVDragCompanion::isDragCapable(permission)) return std::nullopt;
    return "Not in the list? Click + under it and choose " + pickerPath(bundlePath) + ".";
}

// The drag guide ----------------------------------------------------------

namespace {

constexpr double kGuideTileGap = 6;
constexpr double kGuideLiftSeconds = 0.18;

platform::Font guideTileFont() { return platform::Font::system(10, platform::FontWeight::Medium); }

platform::Size guideTileSize() {
    const platform::Size label = platform::text::size(platform::AttributedString(
        "drag me", [] {
            platform::TextAttributes a;
            a.font = guideTileFont();
            return a;
        }()));
    // Room around the mark for the lift and its shadow.
    return {std::max(DragGuide::Tile::markSide + 20, std::ceil(label.width)),
            DragGuide::Tile::markSide + kGuideTileGap + std::ceil(label.height) + 6};
}

std::optional<platform::Image> guideMarkPicture(const QVResolvedBrand& brand) {
    if (!brand.mark) return std::nullopt;
    // The page shows the same mark view in its header: draw a copy of it.
    auto mark = brand.mark;
    const platform::Rect was = mark->frame();
    const platform::Size own = mark->fittingSize();
    if (!(own.width > 0 && own.height > 0)) return std::nullopt;
    mark->setFrame({was.minX(), was.minY(), own.width, own.height});
    // Drawn at the tile's size at twice the points, so it stays sharp.
    auto bitmap = mark->renderBitmap(2.0 * std::max(1.0, DragGuide::Tile::markSide / std::max(own.width, own.height)));
    mark->setFrame(was);
    if (!bitmap) return std::nullopt;
    return platform::Image::fromBitmap(*bitmap);
}

WizardNodePtr guideSymbol(const std::string& name, double size, const platform::Color& color) {
    platform::symbols::Configuration c;
    c.pointSize = size;
    c.weight = platform::FontWeight::Semibold;
    c.paletteColor = color;
    auto image = platform::symbols::symbol(name, c);
    const platform::Size s = image ? image->size() : platform::Size{size, size};
    return WizardNode::item(s, [image]() -> std::shared_ptr<platform::ui::View> {
        auto v = std::make_shared<platform::ui::ImageView>();
        if (image) v->setImage(*image);
        v->setAccessibilityHidden(true);
        return v;
    });
}

} // namespace

DragGuide::Tile::Tile(std::optional<platform::Image> mark, std::string appName, platform::Color ink)
    : View(platform::Rect({0, 0}, guideTileSize())), mark_(std::move(mark)), appName_(std::move(appName)),
      ink_(std::move(ink)) {
    setFlipped(true);
    setToolTip("Drag " + appName_ + " into the list in System Settings");
    setAccessibilityLabel(appName_);
    addTrackingArea(bounds(), platform::ui::tracking::mouseEnteredAndExited | platform::ui::tracking::activeAlways |
                                  platform::ui::tracking::inVisibleRect);
}

DragGuide::Tile::~Tile() {
    if (timer_) platform::MainLoop::cancel(*timer_);
}

void DragGuide::Tile::setHovering(bool on) {
    if (on == hovering_) return;
    hovering_ = on;
    const bool lift = on && !platform::ui::DisplayOptions::shouldReduceMotion();
    from_ = scale_;
    to_ = lift ? 1.06 : 1.0;
    startedAt_ = platform::Clock::uptime();
    setNeedsDisplay();
    if (from_ == to_) return;
    if (!timer_) timer_ = platform::MainLoop::repeating(1.0 / 60, [this] { step(); });
}

// One frame of the ease-out towards the target scale.
void DragGuide::Tile::step() {
    const double t = std::min(1.0, (platform::Clock::uptime() - startedAt_) / kGuideLiftSeconds);
    const double eased = 1 - (1 - t) * (1 - t);
    scale_ = from_ + (to_ - from_) * eased;
    setNeedsDisplay();
    if (t >= 1 && timer_) {
        scale_ = to_;
        platform::MainLoop::cancel(*timer_);
        timer_.reset();
    }
}

void DragGuide::Tile::draw(platform::Context& ctx, const platform::Rect&) {
    const double side = markSide * scale_;
    const double cx = bounds().midX(), cy = 4 + markSide / 2;
    if (mark_) {
        platform::Context::Saved saved(ctx);
        ctx.setShadow(platform::Shadow{platform::Color::srgb(0, 0, 0, shadowOpacity()), {0, 3}, shadowRadius()});
        // Fitted into the square, its own proportions kept.
        const platform::Size s = mark_->size();
        const double k = s.width > 0 && s.height > 0 ? std::min(side / s.width, side / s.height) : 1;
        ctx.drawImage(*mark_, {cx - s.width * k / 2, cy - s.height * k / 2, s.width * k, s.height * k});
    }
    platform::TextAttributes a;
    a.font = guideTileFont();
    a.color = ink_;
    const platform::AttributedString label("drag me", a);
    const platform::Size size = platform::text::size(label);
    ctx.drawText(label, {cx - size.width / 2, 4 + markSide + kGuideTileGap});
}

void DragGuide::Tile::mouseEntered(const platform::ui::Event&) { setHovering(true); }
void DragGuide::Tile::mouseExited(const platform::ui::Event&) { setHovering(false); }

std::optional<std::string> DragGuide::Tile::draggedPath() const { return platform::host::bundlePath(); }

bool DragGuide::Tile::mouseDown(const platform::ui::Event& e) {
    platform::ui::PasteboardItem item;
    // Outside a bundle there is no app to drop: the drag carries nothing.
    if (auto path = draggedPath()) item.setString(platform::ui::fileURLOfPath(*path), platform::ui::fileURLType);
    std::optional<platform::Image> picture;
    if (auto bitmap = renderBitmap()) picture = platform::Image::fromBitmap(*bitmap);
    platform::ui::DraggingItem dragged{item, bounds(), picture};
    auto self = std::static_pointer_cast<Tile>(shared_from_this());
    platform::ui::DraggingSession::begin(*this, {dragged}, e, self);
    return true;
}

platform::ui::DragOperation DragGuide::Tile::sourceOperationMask(const platform::ui::DraggingSession&) {
    return platform::ui::dragOperation::copy;
}

WizardNodePtr DragGuide::node(const QVResolvedBrand& brand, const std::string& appName) {
    using platform::Font;
    using platform::FontWeight;
    auto mark = guideMarkPicture(brand);
    const platform::Color muted = brand.inkMuted;
    auto tile = WizardNode::item(guideTileSize(), [mark, appName, muted]() -> std::shared_ptr<platform::ui::View> {
        return std::make_shared<Tile>(mark, appName, muted);
    });
    auto dropText = WizardNode::text("the list in System Settings, not here", Font::system(11), muted,
                                     platform::TextAlignment::Center);
    const double textHeight = dropText->measure(std::nullopt).height;
    const double above = std::max(0.0, (62 - textHeight) / 2);
    auto drop = dropText->padding({above, 8, std::max(0.0, 62 - textHeight - above), 8})
                    ->fillWidth(WizardAlign::center)
                    ->background(platform::Color::clear(), 9, wizardOpacity(muted, 0.45))
                    ->dashed({4, 4});
    return WizardNode::column(
        8, WizardAlign::start,
        {WizardNode::column(2, WizardAlign::start,
                            {WizardNode::text("Click + in that list and choose " + appName + ", then switch it on:",
                                              Font::system(12, FontWeight::Medium), brand.ink),
                             WizardNode::text("Or drag it in. Either way pick the app itself, not anything inside it.",
                                              Font::system(11), muted)}),
         WizardNode::row(14, WizardAlign::center,
                         {tile, guideSymbol("arrow.right", 13, wizardOpacity(brand.accentText, 0.75)), drop})
             ->fillWidth(WizardAlign::start)});
}

} // namespace orv
