#include "Orvelline/battery/BatteryVerb.hpp"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryItem.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/verbs/PictureFile.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/defaults/ValueJson.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::BatteryVerb {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

const std::string& requestName() {
    static const std::string name = RemoteVerb::nameFor(RemoteVerb::batterySuffix);
    return name;
}
const std::string& replyName() {
    static const std::string name = RemoteVerb::replyNameFor(requestName());
    return name;
}

namespace {

ValueArray textList(const std::vector<std::string>& texts) {
    ValueArray out;
    for (const std::string& t : texts) out.push_back(Value(t));
    return out;
}

std::string sizeText(const std::optional<platform::Image>& image) {
    if (!image) return "none";
    const platform::Size s = image->size();
    return std::to_string(int64_t(s.width)) + "x" + std::to_string(int64_t(s.height));
}

ValueDict macJson(const MacBattery& mac) {
    ValueDict out;
    out["percent"] = Value(int64_t(mac.percent));
    out["isCharging"] = Value(mac.isCharging);
    out["isPluggedIn"] = Value(mac.isPluggedIn);
    out["isFullyCharged"] = Value(mac.isFullyCharged);
    out["stateText"] = Value(mac.stateText());
    out["minutesRemaining"] = mac.minutesRemaining ? Value(*mac.minutesRemaining) : Value();
    out["chargeInhibited"] = Value(mac.chargeInhibited());
    return out;
}

ValueDict probeJson() {
    const auto probe = BatteryService::probeDiagnostics();
    ValueDict out;
    out["spawns"] = Value(int64_t(probe.spawns));
    out["cachedAt"] = Value(probe.cachedAt ? isoDate(*probe.cachedAt) : std::string("never"));
    out["authorizationChecks"] = Value(int64_t(BTFrameworkLevels::liveChecks()));
    return out;
}

// Answers the verb's picture in the order asked, off the main thread.
platform::SerialQueue& pictureQueue() {
    static platform::SerialQueue queue("com.zentrova.orvelline.battery-verb", platform::QoS::UserInitiated);
    return queue;
}

// The image at 4 times its point size over opaque white; none when it has no
// positive size or no bitmap could be made.
std::optional<platform::Bitmap> whiteBacked(const platform::Image& image) {
    const platform::Size size = image.size();
    const int width = int(size.width * 4), height = int(size.height * 4);
    if (width <= 0 || height <= 0) return std::nullopt;
    auto bitmap = platform::Bitmap::makePixels(width, height, 4);
    if (!bitmap) return std::nullopt;
    {
        platform::Context ctx(*bitmap);
        ctx.setFillColor(platform::Color::whiteColor());
        ctx.fillRect({0, 0, size.width, size.height});
        platform::Image plain = image;
        plain.setTemplate(false);
        ctx.drawImage(plain, {0, 0, size.width, size.height});
    }
    return bitmap;
}

// Encodes and writes the picture; why not, when it was not. A path another
// process named is checked first: only an absolute ".png", never over
// anything but a PNG. Any thread.
std::optional<std::string> writeOut(const std::optional<platform::Bitmap>& picture, const std::string& path,
                                    bool fromAnotherProcess) {
    if (fromAnotherProcess)
        if (auto refused = PictureFile::refusal(path)) return refused;
    // No folder is made for a picture: a mistyped path makes nothing.
    if (const auto folder = platform::fs::dirName(path); !platform::fs::isDirectory(folder))
        return "there is no folder " + folder;
    const auto png = picture ? picture->pngData() : std::nullopt;
    if (!png) return std::string("the picture could not be drawn or encoded");
    if (auto written = platform::fs::writeSafe(path, *png, false); !written) return written.error;
    return std::nullopt;
}

void notePicture(ValueDict& readout, const std::string& path, bool written) {
    readout["png"] = Value(written ? path : std::string(writeFailed));
}

void handleRequest(const platform::Notification& request, const RemoteVerb::Reply& reply) {
    const auto png = request.stringValue("png");
    const bool askBluetooth = request.boolValue("askBluetooth").value_or(false);
    std::optional<std::string> answer;
    if (askBluetooth) answer = BTFrameworkLevels::ask(askReason);
    report(png, [reply, answer](const std::string& summary, bool landed) {
        Stats::record("remote.battery");
        reply(answer ? "bluetooth: " + *answer + "\n" + summary : summary, landed, true);
    });
}

std::string workingFolder() {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

} // namespace

std::string isoDate(double since1970) {
    const time_t t = time_t(since1970);
    struct tm tm {};
    if (!::gmtime_r(&t, &tm)) return "";
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) ? text : "";
}

ValueDict json(const BatteryComposed& composed, const MacBattery& mac) {
    ValueDict out;
    out["state"] = Value(composed.state);
    out["elements"] = Value(textList(composed.elements));
    out["layout"] = Value(composed.layout);
    out["iconStyle"] = Value(composed.iconStyle);
    out["glyph"] = Value(composed.glyph);
    out["text"] = Value(composed.text);
    out["preview"] = Value(composed.preview);
    out["device"] = Value(composed.device);
    out["notConnected"] = Value(textList(composed.notConnected));
    out["clamshellMark"] = Value(composed.clamshellMark.empty() ? "off" : "on");
    out["bluetoothFramework"] = Value(BTFrameworkLevels::report());
    out["drawnAt"] = Value(isoDate(composed.drawnAt));
    out["imageSize"] = Value(sizeText(composed.image));
    out["mac"] = Value(macJson(composed.mac.value_or(mac)));
    return out;
}

ValueDict desktopJson(const DesktopComposed& composed) {
    ValueDict out;
    out["state"] = Value("desktop");
    out["macModel"] = Value(composed.name);
    out["identifier"] = Value(BatteryServices::macModelIdentifier ? BatteryServices::macModelIdentifier() : "");
    out["symbol"] = Value(composed.symbol);
    out["devices"] = Value(textList(composed.devices));
    out["preview"] = Value(composed.preview);
    out["imageSize"] = Value(sizeText(composed.image));
    out["source"] = Value(drawnSource);
    return out;
}

std::string pretty(const ValueDict& object) {
    // nlohmann's objects keep their keys sorted.
    return platform::toJson(Value(object)).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> pngData(const platform::Image& image) {
    const auto picture = whiteBacked(image);
    return picture ? picture->pngData() : std::nullopt;
}

bool write(const platform::Image& image, const std::string& path, std::string* why) {
    const auto problem = writeOut(whiteBacked(image), path, false);
    if (problem && why) *why = *problem;
    return !problem;
}

void report(const std::optional<std::string>& png, Done done) {
    platform::assertMain("BatteryVerb::report");
    ValueDict readout;
    std::optional<platform::Image> image;
    if (const auto& shown = BatteryItem::lastShown(); shown && shown->mac) {
        readout = json(*shown, *shown->mac);
        readout["source"] = Value(drawnSource);
        readout["power"] = Value(BatteryServices::powerStatus ? BatteryServices::powerStatus() : ValueDict());
        readout["bluetoothProbe"] = Value(probeJson());
        image = shown->image;
    } else if (const auto& desktop = BatteryItem::lastDesktop(); !shown && desktop) {
        readout = desktopJson(*desktop);
        image = desktop->image;
    } else {
        done(notMeasured, false);
        return;
    }
    if (!png || !image) {
        done(pretty(readout), true);
        return;
    }
    // Drawn here, where the item's look is read; the encoding and the disk
    // are the queue's.
    pictureQueue().async([readout = std::move(readout), picture = whiteBacked(*image), path = *png,
                          done = std::move(done)]() mutable {
        const bool written = !writeOut(picture, path, true);
        notePicture(readout, path, written);
        platform::MainLoop::post([summary = pretty(readout), written, done] { done(summary, written); });
    });
}

void arm() {
    if (isArmed()) return;
    BTFrameworkLevels::setArmed(true);
    RemoteVerb::handle(requestName(), &handleRequest);
}

bool isArmed() { return RemoteVerb::hasHandler(requestName()); }

std::pair<std::optional<Simulated>, std::string> parseSimulation(const std::string& argument) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= argument.size()) {
        const size_t colon = argument.find(':', start);
        const std::string piece = argument.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (pieces.size() != 2 || pieces[1].size() > 3 ||
        pieces[1].find_first_not_of("0123456789") != std::string::npos)
        return {std::nullopt, usageLine};
    const int percent = std::stoi(pieces[1]);
    if (percent > 100) return {std::nullopt, usageLine};
    static const char* const states[] = {"charging", "draining", "held", "full"};
    for (const char* s : states)
        if (pieces[0] == s) return {Simulated{pieces[0], percent}, ""};
    return {std::nullopt, "unknown state " + pieces[0]};
}

MacBattery simulated(MacBattery mac, const Simulated& state) {
    mac.percent = state.percent;
    mac.isCharging = state.state == "charging";
    mac.isPluggedIn = state.state != "draining";
    mac.isFullyCharged = state.state == "full";
    return mac;
}

int now(const std::optional<std::string>& png, const std::optional<std::string>& simulate) {
    platform::assertMain("BatteryVerb::now");
    auto mac = BatteryService::readMac();
    const auto devices = BatteryService::readBluetooth(25);
    if (!mac) {
        std::printf("NOT MEASURED: no battery found\n");
        return 2;
    }
    std::string source = "this process (live reading, same compose path)";
    if (simulate) {
        const auto [state, problem] = parseSimulation(*simulate);
        if (!state) {
            std::printf("%s\n", problem.c_str());
            return 2;
        }
        mac = simulated(*mac, *state);
        source = "this process, simulated " + *simulate + " (same compose path)";
    }
    const BatteryComposed composed = BatteryItem::compose(*mac, devices);
    ValueDict readout = json(composed, *mac);
    readout["source"] = Value(source);
    std::optional<std::string> path = png;
    if (path && !path->empty() && path->front() != '/') path = workingFolder() + "/" + *path;
    std::string why;
    bool written = true;
    if (path && composed.image) {
        written = write(*composed.image, *path, &why);
        notePicture(readout, *path, written);
    }
    std::printf("%s\n", pretty(readout).c_str());
    if (!written) {
        std::fprintf(stderr, "could not write %s: %s\n", path->c_str(), why.c_str());
        return 1;
    }
    return 0;
}

} // namespace orv::BatteryVerb
