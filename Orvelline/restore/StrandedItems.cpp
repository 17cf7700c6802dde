#include "Orvelline/restore/StrandedItems.hpp"

#include <algorithm>
#include <map>

#include "Orvelline/census/FrontMenus.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/host/Host.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

namespace StrandedItems {

std::vector<StrandRow> classify(const std::vector<StrandRow>& rows) {
    std::vector<StrandRow> out;
    for (const auto& r : rows)
        if (!r.ours && !r.underNotch && !r.besideMenus && (!r.onBar || (edgeFloor < r.x && r.x <= edgeCeiling)))
            out.push_back(r);
    return out;
}

std::vector<StrandRow> besideMenus(const std::vector<StrandRow>& rows) {
    std::vector<StrandRow> out;
    for (const auto& r : rows)
        if (!r.ours && r.besideMenus) out.push_back(r);
    return out;
}

std::vector<StrandRow> rows(const std::vector<BarItem>& items) {
    std::map<int, std::string> bundles;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) bundles[a.pid] = *a.bundleId;
    const int me = platform::host::pid();
    const auto notch = OwnItems::notchGap();
    const auto bands = OwnItems::barBands(); // one look at the screens for the whole reading
    std::vector<StrandRow> out;
    for (const auto& item : items) {
        StrandRow r;
        if (auto it = bundles.find(item.pid); it != bundles.end()) r.bundle = it->second;
        r.label = item.label;
        r.x = item.x();
        r.ours = r.bundle == ORVELLINE_BUNDLE() || item.pid == me;
        r.onBar = OwnItems::onABar(item.frame, bands);
        r.underNotch = notch && OwnItems::inNotch(item.x(), item.frame.width(), item.frame.minY(), *notch);
        out.push_back(std::move(r));
    }
    std::vector<platform::Rect> frames;
    for (const auto& item : items) frames.push_back(item.frame);
    const auto leftOut = FrontMenus::leftOutNow(frames);
    for (size_t i = 0; i < out.size(); ++i) out[i].besideMenus = leftOut[i] && out[i].onBar;
    return out;
}

namespace {

std::vector<StrandRow> liveRows(const std::optional<std::vector<BarItem>>& items) {
    if (!QVPermissionProbes::accessibility()) return {};
    Concealer27::BundleSet concealed;
    if (Concealer27::inUse()) concealed = Concealer27::shared().concealed();
    auto all = rows(items ? *items : Census::menuBarItems());
    std::erase_if(all, [&](const StrandRow& r) { return !r.bundle.empty() && concealed.count(r.bundle); });
    return all;
}

} // namespace

std::vector<StrandRow> live(const std::optional<std::vector<BarItem>>& items) { return classify(liveRows(items)); }

std::vector<StrandRow> liveBesideMenus(const std::optional<std::vector<BarItem>>& items) {
    return besideMenus(liveRows(items));
}

} // namespace StrandedItems

namespace StageBoundary {

std::vector<StrandRow> intruders(std::optional<double> curtainX, std::optional<double> buttonX,
                                 const std::vector<StrandRow>& rows) {
    std::vector<StrandRow> out;
    if (!curtainX || !buttonX || !(*curtainX < *buttonX)) return out;
    for (const auto& r : rows)
        if (!r.ours && r.onBar && *curtainX < r.x && r.x < *buttonX) out.push_back(r);
    return out;
}

} // namespace StageBoundary

namespace MainStageOrder {

std::vector<Fix> fixes(std::optional<double> pivotX, std::optional<double> curtainRank,
                       const std::vector<StrandRow>& rows,
                       const std::function<std::optional<double>(const std::string& bundle)>& rank) {
    std::vector<Fix> out;
    if (!pivotX || !curtainRank) return out;
    for (const auto& r : rows) {
        if (r.ours || !r.onBar || !(2 < r.x && r.x < *pivotX)) continue;
        const auto saved = rank(r.bundle);
        if (saved && *saved < *curtainRank) out.push_back({r.bundle, r.label, r.x, *saved});
    }
    return out;
}

std::optional<double> domainRank(const std::string& domain) {
    std::optional<double> least;
    for (const auto& p : BarPositions::read(domain)) least = least ? std::min(*least, p.value) : p.value;
    return least;
}

} // namespace MainStageOrder

} // namespace orv
