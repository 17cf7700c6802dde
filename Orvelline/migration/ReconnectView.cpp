#include "Orvelline/migration/ReconnectView.hpp"

#include <algorithm>

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/ImageView.hpp"

namespace orv::QVReconnectView {

using platform::Color;
using platform::Font;
using platform::FontWeight;

namespace {

struct ReconnectPalette {
    Color ink, muted, ground, card, connected, buttonFill;
    static ReconnectPalette of(bool dark) {
        const auto r = [dark](const Color& c) { return QVReconnectContrast::resolved(c, dark); };
        return {r(Color::label()),
                r(Color::secondaryLabel()),
                r(Color::windowBackground()),
                dark ? Color::white(1, 0.06) : Color::white(0, 0.04),
                r(Color::systemGreen()),
                dark ? Color::white(1, 0.14) : Color::white(0, 0.08)};
    }
};

WizardNodePtr reconnectSymbol(const std::string& name, const Color& ink) {
    platform::symbols::Configuration c;
    c.pointSize = 17;
    c.paletteColor = ink;
    auto image = platform::symbols::symbol(name, c);
    if (!image) image = platform::symbols::symbol("lock.shield", c);
    return WizardNode::item({24, 24},
                            [image]() -> std::shared_ptr<platform::ui::View> {
                                auto v = std::make_shared<platform::ui::ImageView>();
                                if (image) v->setImage(*image);
                                v->setAccessibilityHidden(true);
                                return v;
                            });
}

WizardNodePtr reconnectRow(const QVReconnectModel& model, const QVReconnectItem& item, const ReconnectPalette& pal,
                           const Actions& actions) {
    const auto status = model.status(item.id);
    const Color statusInk = status.isConnected() ? pal.connected : pal.muted;
    auto texts = WizardNode::column(
        2, WizardAlign::start,
        {WizardNode::text(item.title + (item.isOptional ? "  (optional)" : ""), Font::system(13, FontWeight::Medium),
                          pal.ink),
         WizardNode::text(statusText(item, status), Font::system(11.5), statusInk)});
    std::vector<WizardNodePtr> parts{reconnectSymbol(item.systemImage, pal.ink), texts, WizardNode::spacer(8)};
    if (status.kind == QVReconnectStatus::Kind::needsAction && !model.acting().count(item.id)) {
        auto act = actions.act;
        parts.push_back(wizardButtonNode(WizardButton::Look::filled, item.actionLabel, Font::system(12, FontWeight::Medium),
                                         pal.ink, pal.buttonFill, {4, 12, 4, 12}, 6,
                                         [act, id = item.id] {
                                             if (act) act(id);
                                         })
                            ->identifier("reconnect.action." + item.id));
    }
    return WizardNode::row(10, WizardAlign::center, std::move(parts))
        ->padding({8, 12, 8, 12})
        ->fillWidth(WizardAlign::start)
        ->background(pal.card, 8)
        ->identifier("reconnect.row." + item.id);
}

} // namespace

std::string title(const QVReconnectModel& model) { return "Reconnect " + model.product().name; }

std::string movedLine(const QVReconnectModel& model) {
    if (!model.movedFrom() || model.movedFrom()->empty()) return {};
    return "Your settings came from " + *model.movedFrom() + ". Reconnect what this Mac needs here.";
}

std::string statusText(const QVReconnectItem& item, const QVReconnectStatus& status) {
    if (status.kind == QVReconnectStatus::Kind::checking) return "Checking\u2026";
    if (item.labelFor) return item.labelFor(status);
    if (status.label && !status.label->empty()) return *status.label;
    return status.isConnected() ? "Connected" : "Not connected on this Mac";
}

std::vector<std::pair<std::string, std::vector<const QVReconnectItem*>>> sections(const QVReconnectModel& model) {
    std::vector<std::pair<std::string, std::vector<const QVReconnectItem*>>> out;
    for (const char* fixed : {"", "Permissions", "Accounts"}) out.push_back({fixed, {}});
    for (const auto& item : model.items()) {
        const std::string group = item.group.value_or("");
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& s) { return s.first == group; });
        if (it == out.end()) it = out.insert(out.end(), {group, {}});
        it->second.push_back(&item);
    }
    std::erase_if(out, [](const auto& s) { return s.second.empty(); });
    return out;
}

WizardNodePtr body(const QVReconnectModel& model, const Color& accent, bool dark, const Actions& actions) {
    const auto pal = ReconnectPalette::of(dark);
    std::vector<WizardNodePtr> column;
    column.push_back(WizardNode::text(title(model), Font::system(20, FontWeight::Semibold), pal.ink));
    if (const auto line = movedLine(model); !line.empty())
        column.push_back(WizardNode::text(line, Font::system(13), pal.muted)->identifier("reconnect.moved"));
    for (const auto& [group, rows] : sections(model)) {
        std::vector<WizardNodePtr> section;
        if (!group.empty())
            section.push_back(WizardNode::text(group, Font::system(11, FontWeight::Semibold), pal.muted));
        for (const auto* item : rows) section.push_back(reconnectRow(model, *item, pal, actions));
        column.push_back(WizardNode::column(6, WizardAlign::start, std::move(section))->fillWidth(WizardAlign::start));
    }
    const Color fill = QVReconnectContrast::resolved(accent, dark);
    column.push_back(wizardButtonNode(WizardButton::Look::filled, "Done", Font::system(13, FontWeight::Semibold),
                                      QVReconnectContrast::label(fill, dark), fill, {7, 22, 7, 22}, 7, actions.done)
                         ->identifier("reconnect.done")
                         ->alignSelf(WizardAlign::end));
    return WizardNode::column(14, WizardAlign::start, std::move(column))->padding(WizardEdges::all(22))->fillWidth(
        WizardAlign::start);
}

std::shared_ptr<WizardPageView> make(const std::shared_ptr<QVReconnectModel>& model, Color accent, bool dark,
                                     Actions actions) {
    auto view = std::make_shared<WizardPageView>();
    view->setIdentifier("reconnect.page");
    const auto ground = ReconnectPalette::of(dark).ground;
    view->setContent(body(*model, accent, dark, actions), ground);
    std::weak_ptr<WizardPageView> weakView = view;
    std::weak_ptr<QVReconnectModel> weakModel = model;
    model->changed = [weakView, weakModel, accent, dark, actions, ground] {
        auto v = weakView.lock();
        auto m = weakModel.lock();
        if (v && m) v->setContent(body(*m, accent, dark, actions), ground);
    };
    return view;
}

double height(const QVReconnectModel& model, const Color& accent, bool dark) {
    return body(model, accent, dark, {}).get()->measure(pageWidth).height;
}

} // namespace orv::QVReconnectView
