#include "Orvelline/wizard/ChecklistScreen.hpp"

#include <algorithm>

#include "Orvelline/wizard/PermissionWizardView.hpp"
#include "Orvelline/wizard/WizardCommon.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Font;
using platform::FontWeight;

namespace {

constexpr double kChecklistInset = 24;
constexpr double kRowPadding = 14;
constexpr double kSymbolSlot = 18;
constexpr double kRowSpacing = 12;
// What is left of the row for its button once the symbol and text have theirs.
constexpr double kButtonColumn = QVPermissionWizardView::checklistWidth - 2 * kChecklistInset - 2 * kRowPadding -
                                 kSymbolSlot - kRowSpacing - ChecklistScreen::benefitWidth - kRowSpacing;

std::string spelled(int n) {
    static const char* words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return n >= 0 && n <= 9 ? words[n] : std::to_string(n);
}

// Two lines of benefit text: every row is at least this tall.
double twoBenefitLines() {
    static const double h = [] {
        platform::TextAttributes a;
        a.font = Font::system(ChecklistScreen::benefitFontSize);
        return platform::TextLayout(platform::AttributedString("x\nx", a)).size().height;
    }();
    return h;
}

bool readsTrue(const std::map<std::string, bool>& m, const std::string& id) {
    const auto it = m.find(id);
    return it != m.end() && it->second;
}

} // namespace

QVChecklistItem::QVChecklistItem(const QVChecklistStep& step)
    : id(step.id), title(step.title), benefit(step.benefit), symbol(step.symbol), isOptional(step.isOptional),
      buttonLabel(step.buttonLabel), outline(step.outline), accessibilityName(step.title) {}

void QVChecklistRowFrames::reduce(Value& value, const Value& next) {
    for (const auto& [id, rect] : next) value[id] = rect;
}

void QVChecklistFit::report(const std::string& id, bool cut) {
    if (cut) cutRows.insert(id);
    else cutRows.erase(id);
}

std::string ChecklistScreen::askLine(int required, int optional) {
    if (required == 0 && optional > 0) {
        if (optional == 1) return "works better with one optional permission from macOS. Here is what it adds.";
        return "works better with " + spelled(optional) + " optional permissions from macOS. Here is what each one adds.";
    }
    const std::string base = required == 1 ? "needs one permission from macOS"
                                           : "needs " + spelled(required) + " permissions from macOS";
    if (optional == 0) return base + (required == 1 ? ". Here is what it is for." : ". Here is what each one is for.");
    return base + ", and " + spelled(optional) + " more " + (optional == 1 ? "is" : "are") +
           " optional. Here is what each one is for.";
}

std::string ChecklistScreen::subtitleText(const QVWizardProduct& product, int permissionCount, int optionalCount,
                                          bool hasSteps) {
    const std::string lead = product.summaryLead ? wizardTrimmed(*product.summaryLead) : "";
    if (hasSteps) return lead + (lead.empty() ? "" : " ") + "Take each step below in order; each one turns Done by itself.";
    const std::string ask = askLine(std::max(0, permissionCount - optionalCount), optionalCount);
    return lead.empty() ? product.name + " " + ask : lead + " It " + ask;
}

WizardNodePtr ChecklistScreen::page(const QVResolvedBrand& brand, const std::string& productName,
                                    const std::string& subtitle, const std::vector<Row>& rows,
                                    const std::function<void(const std::string&)>& act,
                                    const std::function<void()>& skip, const std::function<void()>& finish) {
    std::vector<WizardNodePtr> header{
        WizardCommon::mark(brand, 40),
        WizardNode::text("Set up " + productName, Font::system(26, FontWeight::Semibold), brand.ink)};
    if (!subtitle.empty()) header.push_back(WizardNode::text(subtitle, Font::system(14), brand.inkMuted));

    std::vector<WizardNodePtr> rowNodes;
    for (const auto& r : rows) {
        auto benefit = WizardNode::text(r.benefit, Font::system(benefitFontSize), brand.inkMuted);
        if (QVChecklistFit::growRows) benefit->minFrame(0, twoBenefitLines());
        else benefit->frame(std::nullopt, twoBenefitLines());
        const std::string id = r.id;
        benefit->onCut([id](bool cut) { QVChecklistFit::report(id, cut); });
        auto detail = WizardNode::column(3, WizardAlign::start, {WizardCommon::rowTitle(brand, r.title, r.isOptional), benefit})
                          ->frame(benefitWidth, std::nullopt);
        WizardNodePtr button;
        if (r.buttonLabel && r.outlined) {
            button = wizardButtonNode(WizardButton::Look::outline, *r.buttonLabel, Font::system(10, FontWeight::Semibold),
                                      brand.inkMuted, std::nullopt, {5, 8, 5, 8}, 6, {}, kButtonColumn);
        } else if (r.buttonLabel) {
            button = wizardButtonNode(WizardButton::Look::filled, *r.buttonLabel, Font::system(12, FontWeight::Semibold),
                                      brand.onAccent, brand.accent, {6, 12, 6, 12}, 7,
                                      [act, id] { if (act) act(id); }, kButtonColumn);
        }
        auto buttonColumn = WizardNode::column(0, WizardAlign::end, {button})->frame(kButtonColumn, std::nullopt)->alignSelf(WizardAlign::center);
        rowNodes.push_back(
            WizardNode::row(kRowSpacing, WizardAlign::start,
                            {WizardCommon::stateSymbol(brand, r.granted)->frame(kSymbolSlot, std::nullopt), detail,
                             buttonColumn})
                ->padding(WizardEdges::all(kRowPadding))
                ->background(brand.card, 10, brand.cardLine)
                ->fillWidth()
                ->reportFrame(id)
                ->identifier("row:" + id));
    }
    auto headerNode = WizardNode::column(14, WizardAlign::start, header)
                          ->padding({0, kChecklistInset, 22, kChecklistInset})
                          ->fillWidth(WizardAlign::start);
    auto list = WizardNode::column(10, WizardAlign::center, rowNodes)
                    ->padding(WizardEdges::horizontal(kChecklistInset))
                    ->fillWidth();
    auto footer = WizardNode::row(12, WizardAlign::center,
                                  {WizardCommon::link(brand, "Skip for now", skip), WizardNode::spacer(),
                                   WizardCommon::primaryButton(brand, "Done", 26, finish)})
                      ->padding({20, kChecklistInset, 22, kChecklistInset})
                      ->fillWidth();
    return WizardNode::column(0, WizardAlign::start,
                              {WizardNode::spacer(platform::ui::Window::titleBarHeight + 8), headerNode, list,
                               WizardNode::spacer(0), footer});
}

WizardNodePtr ChecklistScreen::body() const {
    std::vector<Row> rows;
    const auto buttonFor = [&](Row& row, const std::string& offLabel, const std::string& outline) {
        if (row.granted) return;
        if (heldUnseen.count(row.id) || revokedUnseen.count(row.id)) {
            row.buttonLabel = quitAndReopen;
        } else if (inSettingsID && *inSettingsID == row.id) {
            row.buttonLabel = outline;
            row.outlined = true;
        } else if (readsTrue(tickedDead, row.id)) {
            row.buttonLabel = "Repair";
        } else {
            row.buttonLabel = offLabel;
        }
    };
    int optional = 0;
    for (const auto& p : permissions) {
        optional += p.isOptional ? 1 : 0;
        Row row{p.id, p.title, p.benefit, p.isOptional, readsTrue(granted, p.id), std::nullopt, false, ""};
        if (revokedUnseen.count(p.id)) {
            row.granted = false;
            row.benefit = revokedUnseenNote(product);
        }
        buttonFor(row, "Open " + p.paneTitle() + " Settings", QVChecklistStep{}.outline);
        rows.push_back(row);
    }
    for (const auto& s : steps) {
        const QVChecklistItem item(s);
        Row row{item.id, item.title, item.benefit, item.isOptional, readsTrue(granted, item.id), std::nullopt, false,
                item.symbol};
        buttonFor(row, item.buttonLabel, item.outline);
        rows.push_back(row);
    }
    const std::string subtitle = subtitleText(product, int(permissions.size()), optional, !steps.empty());
    return page(brand, product.name, subtitle, rows, act, skip, finish);
}

std::string ChecklistScreen::revokedUnseenNote(const QVWizardProduct& product) {
    return "Turned off in System Settings. " + product.name + " sees the change once it reopens.";
}

QVChecklistRowFrames::Value ChecklistScreen::rowFrames(const WizardPageView& page) {
    QVChecklistRowFrames::Value frames = QVChecklistRowFrames::defaultValue();
    QVChecklistRowFrames::reduce(frames, page.reportedFrames());
    return frames;
}

} // namespace orv
