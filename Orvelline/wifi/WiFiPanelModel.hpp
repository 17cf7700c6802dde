#pragma once
// Everything the Wi-Fi dropdown shows, as one value the item builds after
// every reading, scan, phone change and mark, and the callbacks its rows
// and buttons send back to the item.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/panels/HoverRow.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/wifi/BandAdvice.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/WiFiNetwork.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"

namespace orv {

struct WiFiPanelModel {
    WiFiSnapshot snapshot;
    CurrentLocation::Access location = CurrentLocation::Access::notAsked;
    // A press asked for Location and the system's prompt waits for the answer.
    bool locationAsked = false;
    std::vector<InstantHotspot::Device> instant;
    std::vector<WiFiNetwork> hotspots;
    std::vector<WiFiNetwork> known;
    std::vector<WiFiNetwork> other;
    bool scanning = false;
    bool namesWithheld = false;
    // Joins under way: a network's name, or "hs:" and a phone's id.
    std::set<std::string> joining;
    // Failure texts by the same keys, and "band:" and a network's name.
    std::map<std::string, std::string> failed;
    std::optional<std::string> askingPassword;
    bool showAllOther = false;
    std::optional<BandAdvice> advice;
    bool switchingBand = false;
    std::optional<CableRate> cableRate;
    std::optional<std::string> bandPassword;
    bool peerDenied = false;

    bool operator==(const WiFiPanelModel&) const = default;

    // The model with what the panel writes in place (signal within its
    // step, noise, link rate, cable traffic) made equal: two models of one
    // shape show the same rows.
    WiFiPanelModel shape() const;
};

struct WiFiPanelActions {
    std::weak_ptr<void> target;
    PanelSelector powerAction;
    PanelSelector settingsAction;
    std::function<void(const WiFiNetwork&)> onJoin;
    std::function<void(const WiFiNetwork&, const std::string& password)> onPassword;
    std::function<void()> onCancelPassword;
    std::function<void(const InstantHotspot::Device&)> onHotspot;
    std::function<void()> onMore;
    std::function<void()> onOther;
    std::function<void()> onShowName;
    std::function<void(const BandAdvice&)> onSwitchBand;
    std::function<void()> onOpenOstrivane;
    std::function<void()> onOpenLocalNetwork;
};

} // namespace orv
