#include "Orvelline/battery/BatteryPanelChecks.hpp"
#include "Orvelline/battery/BatteryServices.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatteryPanelChecks {
namespace {

namespace probes = PanelsSelfTest::probes;

// The fixture reading: the Mac at 82 % with three accessories beside it.
BatteryReading baseReading() {
    MacBattery mac;
    mac.percent = 82;
    mac.minutesRemaining = 245;
    mac.cycleCount = 118;
    mac.healthPercent = 96;
    mac.condition = "Normal";
    BatteryReading r{mac, {}, platform::Clock::wall()};
    for (auto [name, level] : {std::pair{"TEST Headphones", 70}, {"TEST Mouse", 40}, {"TEST Keyboard", 55}}) {
        BTDevice d;
        d.name = name;
        d.main = level;
        r.devices.push_back(d);
    }
    return r;
}

// 48 hourly samples falling from 96 to 38, then charging up to 87.
BatteryHistory::History historyFixture() {
    BatteryHistory::History h;
    const double start = platform::Clock::wall() - 165600;
    for (int n = 0; n < 48; ++n)
        h.push_back({start + 3600.0 * n, std::min<int64_t>(100, n <= 29 ? 96 - 2 * n : 3 * n - 54), n >= 30});
    return h;
}

std::shared_ptr<BatteryPanelView> panelOf(const BatteryReading& reading, const BatteryHistory::History& history) {
    return std::make_shared<BatteryPanelView>(reading, history, DrainReading{}, Panel::width,
                                              std::weak_ptr<void>{}, nullptr, nullptr);
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const std::string kSuffix = "TX-Slate";
const std::string kTransmitter = "DJI Mic 3 " + kSuffix;

std::vector<std::string> plainLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(probes::plain(l));
    return out;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (const auto& l : lines) out += (out.size() > 1 ? ", \"" : "\"") + probes::plain(l) + "\"";
    return out + "]";
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool hasCut(const std::string& s) { return s.find("\u2026") != std::string::npos; }

std::vector<std::string> lineTexts(const probes::Labels& labels) {
    std::vector<std::string> out;
    for (auto* l : labels) out.push_back(probes::plain(l->text()));
    return out;
}

const platform::ui::TextField* lineStarting(const probes::Labels& labels, const std::string& start) {
    for (auto* l : labels)
        if (probes::plain(l->text()).rfind(start, 0) == 0) return l;
    return nullptr;
}

// Long device names drawn whole: the fitter, the heroes and the rows.
void fullNames(const PanelsSelfTest::Check& check) {
    const platform::Font twelve = Theme::ui(12), eleven = Theme::ui(11);
    const double column = (Panel::width - 2 * Panel::pad) / 2 - 12 - 28;
    check("full names, control: the transmitter name is wider than the two-across name column",
          platform::text::width(kTransmitter, twelve) > column);
    const auto wrapped = Panel::fitName(kTransmitter, twelve, column);
    check("full names: the transmitter name wraps to \"DJI Mic 3\" over its suffix, never at the hyphen " +
              listed(wrapped),
          plainLines(wrapped) == std::vector<std::string>{"DJI Mic 3", kSuffix});
    check("full names, negative control: a name that fits stays on one line",
          Panel::fitName("This Mac", twelve, column) == std::vector<std::string>{"This Mac"} &&
              Panel::fitName("AirPods Pro 3", twelve, column) == std::vector<std::string>{"AirPods Pro 3"});
    const auto longName =
        Panel::fitName("Apple Wireless Magic Mouse Two with Multi Touch Surface " + kSuffix, twelve, column);
    check("full names: a name too long for two lines is shortened in the middle and keeps its end (got " +
              listed(longName) + ")",
          longName.size() == 2 && hasCut(longName[1]) && endsWith(probes::plain(longName[1]), kSuffix) &&
              !hasCut(longName[0]));
    const auto oneWord = Panel::fitName("Wirelessmicrophonetransmittermodel-" + kSuffix, twelve, column);
    check("full names: one word wider than the column spans two lines and keeps its end " + listed(oneWord),
          oneWord.size() == 2 && endsWith(probes::plain(oneWord[1]), kSuffix) && !hasCut(oneWord[0]));
    const auto firstWide = Panel::fitName("DJI-Mic-3-Transmitter-Module " + kSuffix, twelve, column);
    check("full names: a first word wider than the column still leaves the second line for the rest (got " +
              listed(firstWide) + ")",
          firstWide.size() == 2 && probes::plain(firstWide[1]) == kSuffix);

    const Panel::HeroSide mac{"laptopcomputer", "This Mac", "80", "Plugged in", std::nullopt};
    const auto two = Panel::splitHero(mac, {"orvelline.mic.pod.clip", kTransmitter, "70", "Connected", std::nullopt},
                                      Panel::width);
    const auto twoLines = probes::drawn(*two);
    const auto* thisMac = lineStarting(twoLines, "This Mac");
    const auto* dji = lineStarting(twoLines, "DJI Mic 3");
    const auto* tx = lineStarting(twoLines, "TX-");
    const double twoHeight = two->frame().size.height;
    const auto texts = lineTexts(twoLines);
    check("full names: two across, the mic's name is drawn whole on two lines, level with This Mac, and the row is "
          "one line taller (" + std::to_string(int(twoHeight)) + "pt)",
          twoLines.size() == 3 && std::find(texts.begin(), texts.end(), kSuffix) != texts.end() &&
              probes::whole(twoLines) && twoHeight == 98 && thisMac && dji && tx &&
              thisMac->frame().minY() == dji->frame().minY() && dji->frame().minY() == tx->frame().minY() + 14 &&
              probes::clearOfNumber(*two, twoLines));
    const auto shortTwo =
        Panel::splitHero(mac, {"airpods.pro", "AirPods Pro 3", "98", "Connected", std::nullopt}, Panel::width);
    check("full names, negative control: two short names keep the row at its old height",
          shortTwo->frame().size.height == 84 && probes::drawn(*shortTwo).size() == 2);

    const double third = Panel::triColumnWidth(Panel::width);
    std::vector<std::string> joined;
    bool eachTwo = true;
    std::string got;
    for (const std::string& name : {std::string("DJI Mic 3 TX-Black"), std::string("DJI Mic 3 TX-White"), kTransmitter}) {
        const auto lines = Panel::fitName(name, eleven, third);
        got += listed(lines);
        eachTwo = eachTwo && lines.size() == 2 && !hasCut(lines[0]) && !hasCut(lines[1]);
        std::string all;
        for (const auto& l : plainLines(lines)) all += (all.empty() ? "" : " ") + l;
        joined.push_back(all);
    }
    std::sort(joined.begin(), joined.end());
    check("full names: three across, three transmitters read differently and whole " + got,
          eachTwo && std::unique(joined.begin(), joined.end()) == joined.end());
    const auto tri = Panel::triHero({{"laptopcomputer", "This Mac", "80", "Plugged in", std::nullopt},
                                     {"orvelline.mic.pod.clip", "DJI Mic 3 TX-Black", "65", "Connected", std::nullopt},
                                     {"orvelline.mic.pod.clip", kTransmitter, "70", "Connected", std::nullopt}},
                                    Panel::width);
    const auto triLines = probes::drawn(*tri);
    check("full names: three across, every name line fits its column and the row grows by one line",
          probes::whole(triLines) && triLines.size() == 5 && tri->frame().size.height == Panel::triHeroHeight + 13 &&
              probes::clearOfNumber(*tri, triLines));

    const std::string longValue = "100% in case \u00B7 Case 61%";
    const auto ordinary = Panel::row(std::nullopt, kTransmitter, longValue, Panel::width);
    const platform::ui::TextField* name = nullptr;
    for (auto* l : probes::labels(*ordinary))
        if (l->text() == kTransmitter) name = l;
    check("full names, control: beside a long value an ordinary row stacks, the name whole on a line of its own",
          name && probes::fits(*name) && ordinary->frame().size.height > Panel::rowH);
    const auto deviceRow = Panel::row(std::nullopt, kTransmitter, longValue, Panel::width,
                                      platform::FontWeight::Medium, std::nullopt, true);
    const auto rowLines = probes::drawn(*deviceRow);
    const platform::ui::TextField* value = nullptr;
    for (auto* l : probes::labels(*deviceRow))
        if (l->text() == longValue) value = l;
    bool inside = true;
    for (auto* l : rowLines)
        inside = inside && l->frame().minY() >= 0 && l->frame().maxY() <= deviceRow->frame().size.height;
    check("full names: beside a long value a device row wraps the name to two lines, the value level with the first, "
          "the row one line taller",
          lineTexts(rowLines) == std::vector<std::string>{"DJI Mic 3", kSuffix} && probes::whole(rowLines) &&
              deviceRow->frame().size.height == Panel::rowH + 16 && value && !rowLines.empty() &&
              value->frame().minY() == rowLines[0]->frame().minY() && inside);
    check("full names: an empty or one-character name comes back unchanged",
          Panel::middleFit("W", twelve, 0) == "W" && Panel::middleFit("", twelve, 0).empty());
}

// The hero's name label: whole in the panel, smaller type for longer names.
void macNameHero(const PanelsSelfTest::Check& check) {
    const auto nameLabel = [](const std::string& name) -> std::pair<Panel::ViewPtr, const platform::ui::TextField*> {
        auto hero = Panel::hero("macstudio", name, "", "On wall power", Panel::width, std::nullopt, true);
        for (const auto& sub : hero->subviews())
            if (auto* l = dynamic_cast<const platform::ui::TextField*>(sub.get()); l && l->identifier() == Panel::heroNameId)
                return {hero, l};
        return {hero, nullptr};
    };
    const auto [fit, fitLabel] = nameLabel("MacBook Pro (14-inch, M5 Max)");
    if (fitLabel) {
        const double needed = platform::text::width(fitLabel->text(), fitLabel->font());
        check("the Mac's name fits the panel whole (" + std::to_string(int(needed)) + "pt in " +
                  std::to_string(int(fitLabel->frame().size.width)) + "pt, " +
                  std::to_string(int(fitLabel->font().pointSize())) + "pt type, panel " +
                  std::to_string(int(Panel::width)) + "pt)",
              needed <= fitLabel->frame().size.width + 1 && fitLabel->frame().maxX() <= Panel::width &&
                  fitLabel->font().pointSize() <= 22);
    } else {
        check("the Mac's name fits the panel whole (no name label)", false);
    }
    const auto [longHero, longLabel] =
        nameLabel("MacBook Pro (16-inch, M5 Max, with a far longer name than Apple ships)");
    check("a name too long even at 13pt stays inside the panel, shortened in the middle",
          longLabel && longLabel->frame().maxX() <= Panel::width &&
              longLabel->lineBreakMode() == platform::LineBreakMode::TruncateMiddle);
    const auto [studio, studioLabel] = nameLabel("Mac Studio (M5 Ultra)");
    check("negative control: the measured Mac Studio name no longer draws at the 30pt number size",
          studioLabel && studioLabel->font().pointSize() < 30 && studioLabel->frame().maxX() <= Panel::width);
}

BTDevice pod(const std::string& name, int level, bool charging = false) {
    BTDevice d;
    d.name = name;
    d.main = level;
    d.charging = charging;
    return d;
}

// Accessories macOS lists as away: out of the top row, one row per pair
// under their own header; the same reading unmarked as the control.
void notConnected(const PanelsSelfTest::Check& check) {
    const std::string pro3 = "Test User\u2019s AirPods Pro 3";
    const std::vector<BTDevice> four = {pod("AirPods Pro 2", 100, true), pod("AirPods Pro 2 Case", 63),
                                        pod(pro3, 98, true), pod(pro3 + " Case", 60)};
    BatteryReading away = baseReading(), unmarked = baseReading();
    away.devices = DeviceConnection::markInCase(
        DeviceConnection::mark(four, {}, {"airpods pro 2", "test user's airpods pro 3"}), {});
    unmarked.devices = four;
    const auto view = panelOf(away, historyFixture());
    const auto texts = probes::texts(*view);
    const auto cut = probes::clipped(*view);
    check("not-connected AirPods: every label is drawn whole inside its frame " + listed(cut), cut.empty());
    check("not-connected AirPods: the Mac has the top row to itself and nothing reads Charging or Connected",
          !has(texts, "This Mac") && !has(texts, "Charging") && !has(texts, "Connected") &&
              !has(texts, "CONNECTED DEVICES"));
    std::vector<std::string> rows;
    bool endsInCase = false;
    for (const auto& t : texts) {
        if (t.find("in case") != std::string::npos) rows.push_back(t);
        endsInCase = endsInCase || endsWith(t, " Case");
    }
    check("not-connected AirPods: one row per pair under its own header, case folded in (" + listed(rows) + ")",
          has(texts, "NOT CONNECTED \u00B7 LAST READING") && has(texts, "AirPods Pro 3") &&
              has(texts, "98% in case \u00B7 Case 60%") && has(texts, "AirPods Pro 2") &&
              has(texts, "100% in case \u00B7 Case 63%") && !endsInCase);
    const auto control = probes::texts(*panelOf(unmarked, historyFixture()));
    check("positive control: the same reading unmarked draws both pairs in the top row as charging",
          has(control, "This Mac") && std::count(control.begin(), control.end(), "Charging") == 2);

    BTDevice mic = pod(kTransmitter, 70);
    mic.connected = false;
    BatteryReading lone{std::nullopt, {mic}, platform::Clock::wall()};
    const auto micView = panelOf(lone, {});
    const platform::ui::TextField* name = nullptr;
    for (auto* l : probes::labels(*micView))
        if (!name && probes::plain(l->text()) == kTransmitter) name = l;
    check("full names: a not-connected mic's last-reading row draws the whole name on one line (its ink fits its "
          "label)",
          name && probes::fits(*name) && name->identifier() == "device-name");
}

} // namespace

void noBattery(const PanelsSelfTest::Check& check) {
    if (!BatteryServices::deviceOverview || !BatteryServices::macSymbol) {
        std::printf("LEFT OUT the no-battery top of the battery panel: no Mac model in this build\n");
        return;
    }
    const BatteryReading none{std::nullopt, {}, platform::Clock::wall()};
    const auto texts = probes::texts(*panelOf(none, {}));
    const std::string name = BatteryServices::macModelName ? BatteryServices::macModelName().value_or("This Mac")
                                                          : "This Mac";
    check("with no battery the panel names the Mac on wall power and invents no number",
          has(texts, BatteryPanelView::noBatteryCaption(BatteryServices::macSymbol())) && has(texts, name) &&
              !has(texts, "82"));
    check("negative control: it never says the Mac is missing a battery",
          std::none_of(texts.begin(), texts.end(),
                       [](const std::string& t) { return t.find("No battery") != std::string::npos; }));
    check("a MacBook whose battery read failed is never called on wall power",
          BatteryPanelView::noBatteryCaption("macstudio") == "On wall power" &&
              BatteryPanelView::noBatteryCaption("macmini") == "On wall power" &&
              BatteryPanelView::noBatteryCaption("laptopcomputer") != "On wall power");
}

void panel(const PanelsSelfTest::Check& check) {
    const BatteryReading reading = baseReading();
    const auto view = panelOf(reading, historyFixture());
    const auto texts = probes::texts(*view);
    const double height = view->frame().size.height;
    check("battery panel has height (" + std::to_string(int(height)) + "pt)", height > 180);
    check("battery panel leads with the percentage", has(texts, "82"));
    check("battery panel carries This Mac and the device list", has(texts, "THIS MAC") && has(texts, "CONNECTED DEVICES"));
    const auto top = BatteryPanelView::heroDevices(reading);
    const auto header = std::find(texts.begin(), texts.end(), "CONNECTED DEVICES");
    check("the top row holds the two lowest accessories; the list holds the third",
          top.size() == 2 && top[0].name == "TEST Mouse" && top[1].name == "TEST Keyboard" &&
              std::count(texts.begin(), texts.end(), "TEST Headphones") == 1 &&
              std::count(texts.begin(), texts.end(), "TEST Mouse") == 1 &&
              std::find(header, texts.end(), "TEST Headphones") != texts.end());
    check("battery panel converts minutes to hours and minutes", has(texts, "4h 5m"));
    check("battery panel names the connected device", has(texts, "TEST Headphones"));
    fullNames(check);
    macNameHero(check);
    notConnected(check);
    noBattery(check);
}

void history(const PanelsSelfTest::Check& check) {
    namespace H = BatteryHistory;
    const double now = platform::Clock::wall();
    const auto sample = [](double at, int64_t percent, bool charging = false) {
        return BatterySample{at, percent, charging};
    };
    const BatterySample last = sample(now, 50);
    check("the very first sample is always recorded", H::shouldRecord(std::nullopt, now, 50, false));
    check("negative control: a sample inside the cadence with nothing changed is SKIPPED",
          !H::shouldRecord(last, now + 60, 50, false));
    check("the cadence elapsing records", H::shouldRecord(last, now + 301, 50, false));
    check("plugging in records IMMEDIATELY, whatever the cadence says", H::shouldRecord(last, now + 5, 50, true));

    H::History many;
    for (int i = 0; i < 900; ++i) many = H::appending(sample(now + 300.0 * i, 50), many);
    check("the history is bounded by COUNT (" + std::to_string(many.size()) + " <= " + std::to_string(H::maxSamples) +
              ")",
          many.size() <= H::maxSamples);
    check("samples older than the window are dropped",
          H::appending(sample(now, 70), {sample(now - 60 * 3600.0, 90), sample(now - 50 * 3600.0, 80)}).size() == 1);
    check("negative control: samples INSIDE the window are kept",
          H::appending(sample(now, 70), {sample(now - 3600, 90), sample(now - 1800, 80)}).size() == 3);
    check("a sample dated before the last one is refused, never threaded in",
          H::appending(sample(now - 600, 99), {last}) == H::History{last});

    check("negative control: too little history yields NO series at all",
          !H::series({last, sample(now + 300, 49)}));
    H::History forty;
    for (int n = 0; n < 40; ++n) forty.push_back(sample(now + 300.0 * n, 100 - n));
    const auto series = H::series(forty, 24);
    check("a real history yields a series of the asked-for length", series && series->size() == 24);
    const double first = series && !series->empty() ? series->front() : 0;
    const double lastValue = series && !series->empty() ? series->back() : 100;
    check("the series runs oldest-first and follows the data down", first > lastValue);
    const auto span = H::spanText(forty);
    check("the span is stated in words so a short history cannot read as two full days",
          span && span->find("hour") != std::string::npos);
    check("negative control: a history with no span states nothing", !H::spanText({last}));

    const auto withHistory = probes::texts(*panelOf(baseReading(), historyFixture()));
    check("the battery panel carries the history section", has(withHistory, "LAST 48 HOURS"));
    const auto without = probes::texts(*panelOf(baseReading(), {}));
    check("negative control: with no history there is no history section", !has(without, "LAST 48 HOURS"));
}

void drawing(const PanelsSelfTest::Check& check) {
    probes::rasterise(*panelOf(baseReading(), historyFixture()), "battery", check);
}

void registerWithPanels() {
    PanelsSelfTest::registerGroup("battery panel", &panel);
    PanelsSelfTest::registerGroup("battery history", &history);
    PanelsSelfTest::registerGroup("battery drawing", &drawing);
}

} // namespace orv::BatteryPanelChecks
