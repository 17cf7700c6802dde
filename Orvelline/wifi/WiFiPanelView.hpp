#pragma once
// The Wi-Fi item's dropdown: a hero with the network and its signal (and a
// "Show Name" door while the system withholds the name), what carries the
// internet, the tethering-app and Local Network warnings, band advice, the
// cable's section, the connection's details, phones and hotspots, known
// and other networks with their join controls and password rows, and a
// footer. It never reads the system: the item hands it a model, and live
// values (signal, link rate, cable traffic) are written into their fields
// in place, so a rebuild happens only when the rows change and a password
// being typed survives it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/wifi/WiFiPanelModel.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class SecureTextField;
class TextField;
} // namespace platform::ui

namespace orv {

class WiFiPanelView : public platform::ui::View {
public:
    static constexpr double rowH = 30; // a network row
    static constexpr int otherShown = 6;

    WiFiPanelView(const WiFiPanelModel& model, double width, WiFiPanelActions actions);
    ~WiFiPanelView() override;

    // Applies a model: false when only live values were written in place,
    // true when the rows were rebuilt (the owner resizes the popover).
    bool update(const WiFiPanelModel& model);

    // A password row holds typed text.
    bool isTyping() const;
    // Every text after the last update, depth first in view order: label
    // and field strings, a password field's placeholder (never what was
    // typed) and button titles that are not empty.
    std::vector<std::string> texts;

    const WiFiPanelActions& actions() const { return actions_; }
    std::shared_ptr<platform::ui::SecureTextField> passwordField() const { return passwordField_.lock(); }
    const std::optional<WiFiNetwork>& passwordNetwork() const { return passwordNetwork_; }
    const std::optional<WiFiPanelModel>& shown() const { return shown_; }
    std::shared_ptr<platform::ui::TextField> signalValue() const { return signalValue_.lock(); }
    std::shared_ptr<platform::ui::TextField> speedValue() const { return speedValue_.lock(); }
    std::shared_ptr<platform::ui::TextField> cableRateValue() const { return cableRateValue_.lock(); }

    struct Hero {
        std::string title, sub;
        bool operator==(const Hero&) const = default;
    };
    static Hero hero(const WiFiSnapshot& s);
    static std::optional<std::string> nameDoor(const WiFiSnapshot& s, CurrentLocation::Access location);
    // Under the hero while a press's Location request waits for the answer.
    static constexpr const char* waitingForLocation = "Orvelline is waiting for your Location answer";
    // "Good · -60 dBm".
    static std::string signalText(const WiFiSnapshot& s);
    static std::optional<std::string> connectedHotspot(const WiFiSnapshot& s,
                                                       const std::vector<InstantHotspot::Device>& instant);
    static bool isCurrent(const std::string& name, const WiFiSnapshot& s);

    // A row's right end: a gold pill that runs `onClick`, or while busy a
    // spinner and the text, which takes no click.
    static std::shared_ptr<platform::ui::View> trailing(const std::string& title, bool busy,
                                                        std::function<void()> onClick);
    // A clickable one-line text row.
    static std::shared_ptr<platform::ui::View> linkRow(const std::string& text, double width,
                                                       std::function<void()> onClick);
    // The right-aligned value label among a row's direct subviews.
    static std::shared_ptr<platform::ui::TextField> valueField(const platform::ui::View& row);

private:
    using ViewPtr = std::shared_ptr<platform::ui::View>;

    std::vector<ViewPtr> networkRows(const WiFiNetwork& n, const WiFiPanelModel& m, double width,
                                     const std::string& symbol);
    ViewPtr hotspotRow(const InstantHotspot::Device& d, const WiFiPanelModel& m, double width);
    ViewPtr adviceRow(const BandAdvice& advice, bool busy, bool asking, double width);
    // A caption line of a row's height.
    static ViewPtr noteRow(const std::string& text, double width);
    ViewPtr passwordRow(const WiFiNetwork& n, const std::string& button, const std::optional<std::string>& placeholder,
                        double width);
    std::vector<ViewPtr> rows(const WiFiPanelModel& m, double width);
    void refreshTexts();
    void submitPassword();
    bool doCommand(const std::string& command);

    const WiFiPanelActions actions_;
    std::weak_ptr<platform::ui::SecureTextField> passwordField_;
    std::optional<WiFiNetwork> passwordNetwork_;
    std::optional<WiFiPanelModel> shown_;
    std::weak_ptr<platform::ui::TextField> signalValue_, speedValue_, cableRateValue_;
};

} // namespace orv
