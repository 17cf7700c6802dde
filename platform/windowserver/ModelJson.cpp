#include "platform/windowserver/ModelJson.hpp"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/jsonio/JsonReader.hpp"

namespace platform::ws {
namespace {

using nlohmann::json;
using In = jsonio::JsonIn;
using jsonio::FieldError;
using jsonio::readJson;

Rect rectAt(const In& in, const char* k, bool required = true, Rect def = {}) {
    if (!in.has(k)) {
        if (required) In::failAt(in.path(k), "missing");
        return def;
    }
    auto v = in.numbers(k);
    if (v.size() != 4) In::failAt(in.path(k), "expected 4 numbers (x, y, width, height)");
    if (v[2] < 0 || v[3] < 0) In::failAt(in.path(k), "width and height must not be negative");
    return {v[0], v[1], v[2], v[3]};
}
Point pointAt(const In& in, const char* k, Point def) {
    if (!in.has(k)) return def;
    auto v = in.numbers(k);
    if (v.size() != 2) In::failAt(in.path(k), "expected 2 numbers (x, y)");
    return {v[0], v[1]};
}

json rectJson(const Rect& r) { return json::array({r.minX(), r.minY(), r.width(), r.height()}); }
json pointJson(const Point& p) { return json::array({p.x, p.y}); }

void putOpt(json& j, const char* k, const std::optional<std::string>& v) {
    if (v) j[k] = *v;
}

const char* policyName(Policy p) {
    switch (p) {
    case Policy::Regular: return "regular";
    case Policy::Prohibited: return "prohibited";
    case Policy::Accessory: break;
    }
    return "accessory";
}

Policy readPolicy(const In& in) {
    std::string p = in.str("policy", "accessory");
    if (p == "regular") return Policy::Regular;
    if (p == "accessory") return Policy::Accessory;
    if (p == "prohibited") return Policy::Prohibited;
    In::failAt(in.path("policy"), "expected regular, accessory or prohibited");
}

Art readArt(const In& in) {
    Art a;
    if (!in.has("art")) return a;
    In art = in.obj("art");
    std::string kind = art.str("kind", "none");
    if (kind == "none") a.kind = Art::Kind::None;
    else if (kind == "symbol") a.kind = Art::Kind::Symbol;
    else if (kind == "glyph") a.kind = Art::Kind::Glyph;
    else if (kind == "text") a.kind = Art::Kind::Text;
    else if (kind == "png") a.kind = Art::Kind::Png;
    else In::failAt(art.path("kind"), "expected none, symbol, glyph, text or png");
    a.value = art.str("value", "");
    // A picture is read from inside the simulated Mac's folder, never beside it.
    if (a.kind == Art::Kind::Png &&
        (a.value.empty() || a.value.front() == '/' || a.value == ".." || a.value.rfind("../", 0) == 0 ||
         a.value.find("/../") != std::string::npos || (a.value.size() >= 3 && a.value.compare(a.value.size() - 3, 3, "/..") == 0)))
        In::failAt(art.path("value"), "expected a path inside the simulated Mac's folder");
    a.color = art.str("color", "");
    if (!a.color.empty() && (a.color.size() != 7 || a.color[0] != '#'))
        In::failAt(art.path("color"), "expected #RRGGBB");
    return a;
}

json artJson(const Art& a) {
    static const char* names[] = {"none", "symbol", "glyph", "text", "png"};
    json j{{"kind", names[int(a.kind)]}};
    if (!a.value.empty()) j["value"] = a.value;
    if (!a.color.empty()) j["color"] = a.color;
    return j;
}

LengthKind readLength(const In& in, double& length) {
    std::string kind = in.str("length", "variable");
    if (kind == "variable") {
        length = kVariableLength;
        return LengthKind::Variable;
    }
    if (kind == "square") {
        length = kSquareLength;
        return LengthKind::Square;
    }
    if (kind == "fixed") {
        length = in.range("fixedLength", 0, 0, 1e6);
        return LengthKind::Fixed;
    }
    In::failAt(in.path("length"), "expected variable, square or fixed");
}

void writeLength(json& j, LengthKind kind, double length) {
    switch (kind) {
    case LengthKind::Variable: break; // the default
    case LengthKind::Square: j["length"] = "square"; break;
    case LengthKind::Fixed:
        j["length"] = "fixed";
        j["fixedLength"] = length;
        break;
    }
}

// The fields an item spec and a live item share, read and written alike.
template <typename Item>
void readItemFields(const In& in, Item& s) {
    s.lengthKind = readLength(in, s.length);
    s.content = in.range("content", 0, 0, 1e6);
    s.title = in.optStr("title");
    s.description = in.optStr("description");
    s.identifier = in.optStr("identifier");
    s.art = readArt(in);
    s.removable = in.boolean("removable", false);
    s.pinned = int(in.integer("pinned", -1, -1, 2));
    s.module = in.str("module", "");
    s.whileCameraInUse = in.boolean("whileCameraInUse", false);
}

template <typename Item>
void writeItemFields(json& j, const Item& s) {
    writeLength(j, s.lengthKind, s.length);
    j["content"] = s.content;
    putOpt(j, "title", s.title);
    putOpt(j, "description", s.description);
    putOpt(j, "identifier", s.identifier);
    if (s.art.kind != Art::Kind::None) j["art"] = artJson(s.art);
    if (s.removable) j["removable"] = true;
    if (s.pinned >= 0) j["pinned"] = s.pinned;
    if (!s.module.empty()) j["module"] = s.module;
    if (s.whileCameraInUse) j["whileCameraInUse"] = true;
}

ItemSpec readItemSpec(const In& in) {
    ItemSpec s;
    s.autosave = in.str("autosave", "");
    readItemFields(in, s);
    return s;
}

json itemSpecJson(const ItemSpec& s) {
    json j = json::object();
    if (!s.autosave.empty()) j["autosave"] = s.autosave;
    writeItemFields(j, s);
    return j;
}

AppSpec readAppSpec(const In& in) {
    AppSpec a;
    a.bundleId = in.optStr("bundleId");
    if (a.bundleId && a.bundleId->empty()) a.bundleId.reset();
    a.name = in.reqStr("name");
    a.bundlePath = in.optStr("bundlePath");
    a.executablePath = in.str("executablePath", "");
    if (a.executablePath.empty()) {
        if (!a.bundlePath) In::failAt(in.path("executablePath"), "missing (and no bundle path)");
        a.executablePath = *a.bundlePath + "/Contents/MacOS/" + a.name;
    }
    if (!a.bundleId && a.executablePath.empty()) In::failAt(in.path("bundleId"), "an app needs a bundle id or an executable");
    a.policy = readPolicy(in);
    a.keptAlive = in.boolean("keptAlive", false);
    a.axLatency = in.range("axLatency", 0.0002, 0, 3600);
    a.axNotImplemented = in.boolean("axNotImplemented", false);
    a.iconColor = in.str("iconColor", "#808080");
    a.urlSchemes = in.strings("urlSchemes");
    a.sandboxed = in.boolean("sandboxed", false);
    in.each("items", [&](const In& i) { a.items.push_back(readItemSpec(i)); });
    in.each("windows", [&](const In& w) {
        WindowSpec ws;
        ws.title = w.str("title", "");
        ws.bounds = rectAt(w, "bounds");
        ws.layer = int(w.integer("layer", 0, -10000, 10000));
        a.windows.push_back(ws);
    });
    if (in.has("menuSize")) {
        auto v = in.numbers("menuSize");
        if (v.size() != 2 || v[0] <= 0 || v[1] <= 0) In::failAt(in.path("menuSize"), "expected 2 positive numbers");
        a.menuSize = {v[0], v[1]};
    }
    return a;
}

json appSpecJson(const AppSpec& a) {
    json j = json::object();
    putOpt(j, "bundleId", a.bundleId);
    j["name"] = a.name;
    putOpt(j, "bundlePath", a.bundlePath);
    j["executablePath"] = a.executablePath;
    j["policy"] = policyName(a.policy);
    if (a.keptAlive) j["keptAlive"] = true;
    j["axLatency"] = a.axLatency;
    if (a.axNotImplemented) j["axNotImplemented"] = true;
    j["iconColor"] = a.iconColor;
    if (!a.urlSchemes.empty()) j["urlSchemes"] = a.urlSchemes;
    if (a.sandboxed) j["sandboxed"] = true;
    json items = json::array();
    for (auto& i : a.items) items.push_back(itemSpecJson(i));
    if (!items.empty()) j["items"] = items;
    json wins = json::array();
    for (auto& w : a.windows) wins.push_back({{"title", w.title}, {"bounds", rectJson(w.bounds)}, {"layer", w.layer}});
    if (!wins.empty()) j["windows"] = wins;
    if (a.menuSize != Size{200, 120}) j["menuSize"] = json::array({a.menuSize.width, a.menuSize.height});
    return j;
}

uint32_t readU32(const In& in, const char* k, uint32_t def) {
    return uint32_t(in.integer(k, def, 0, 0xFFFFFFFFLL));
}

Display readDisplay(const In& in) {
    Display d;
    d.id = readU32(in, "id", 1);
    if (d.id == 0) In::failAt(in.path("id"), "must not be 0");
    d.uuid = in.str("uuid", "");
    if (!d.uuid.empty() && d.uuid.size() != 36) In::failAt(in.path("uuid"), "expected 36 characters");
    d.vendor = readU32(in, "vendor", 0x610);
    d.name = in.str("name", "");
    d.builtIn = in.boolean("builtIn", false);
    d.frame = rectAt(in, "frame");
    if (d.frame.width() < 1 || d.frame.height() < 1) In::failAt(in.path("frame"), "width and height must be at least 1");
    d.scale = in.range("scale", 2, 0.5, 8);
    d.notchWidth = in.range("notchWidth", 0, 0, d.frame.width());
    if (in.has("mirrorOf")) d.mirrorOf = readU32(in, "mirrorOf", 0);
    d.connectedAt = in.num("connectedAt", 0);
    d.handshakeUntil = in.num("handshakeUntil", 0);
    d.fullScreen = in.boolean("fullScreen", false);
    d.noScreenNumber = in.boolean("noScreenNumber", false);
    d.noUUID = in.boolean("noUUID", false);
    return d;
}

json displayJson(const Display& d) {
    json j{{"id", d.id}, {"uuid", d.uuid}, {"vendor", d.vendor}, {"name", d.name}, {"builtIn", d.builtIn},
           {"frame", rectJson(d.frame)}, {"scale", d.scale}};
    if (d.notchWidth > 0) j["notchWidth"] = d.notchWidth;
    if (d.mirrorOf) j["mirrorOf"] = *d.mirrorOf;
    if (d.connectedAt) j["connectedAt"] = d.connectedAt;
    if (d.handshakeUntil) j["handshakeUntil"] = d.handshakeUntil;
    if (d.fullScreen) j["fullScreen"] = true;
    if (d.noScreenNumber) j["noScreenNumber"] = true;
    if (d.noUUID) j["noUUID"] = true;
    return j;
}

std::set<std::string> stringSet(const In& in, const char* k, std::set<std::string> def) {
    if (!in.has(k)) return def;
    auto v = in.strings(k);
    return {v.begin(), v.end()};
}

// Every knob once: its name, how `simmac knob` parses a text value for it,
// and how it is read from and written to the JSON form.
enum class KnobKind { Flag, Number, Text, List, Table, OptionalDisplay, OptionalFlag };

struct KnobRow {
    const char* name;
    KnobKind kind;
    std::function<void(const In&, Knobs&)> read;
    std::function<void(const Knobs&, json&)> write;
};

KnobRow flagKnob(const char* n, bool Knobs::*m, bool def) {
    return {n, KnobKind::Flag, [=](const In& in, Knobs& k) { k.*m = in.boolean(n, def); },
            [=](const Knobs& k, json& j) { j[n] = k.*m; }};
}

KnobRow secondsKnob(const char* n, double Knobs::*m, double def) {
    return {n, KnobKind::Number, [=](const In& in, Knobs& k) { k.*m = in.range(n, def, 0, 3600); },
            [=](const Knobs& k, json& j) { j[n] = k.*m; }};
}

KnobRow textKnob(const char* n, std::string Knobs::*m, const char* def) {
    return {n, KnobKind::Text, [=](const In& in, Knobs& k) { k.*m = in.str(n, def); },
            [=](const Knobs& k, json& j) { j[n] = k.*m; }};
}

KnobRow namesKnob(const char* n, std::set<std::string> Knobs::*m) {
    return {n, KnobKind::List, [=](const In& in, Knobs& k) { k.*m = stringSet(in, n, {}); },
            [=](const Knobs& k, json& j) { j[n] = k.*m; }};
}

const std::vector<KnobRow>& knobRows() {
    static const std::vector<KnobRow> rows = {
        {"activeBarDisplay", KnobKind::OptionalDisplay,
         [](const In& in, Knobs& k) {
             if (in.has("activeBarDisplay")) k.activeBarDisplay = readU32(in, "activeBarDisplay", 1);
         },
         [](const Knobs& k, json& j) {
             if (k.activeBarDisplay) j["activeBarDisplay"] = *k.activeBarDisplay;
         }},
        flagKnob("menuBarAutoHides", &Knobs::menuBarAutoHides, false),
        flagKnob("lidClosed", &Knobs::lidClosed, false),
        flagKnob("displaysAsleep", &Knobs::displaysAsleep, false),
        secondsKnob("handshakeSeconds", &Knobs::handshakeSeconds, 2),
        flagKnob("dropSeatOnRemove", &Knobs::dropSeatOnRemove, true),
        flagKnob("rewriteSeatOnLongItem", &Knobs::rewriteSeatOnLongItem, false),
        flagKnob("strandOverflow", &Knobs::strandOverflow, false),
        flagKnob("menusTakeRoom", &Knobs::menusTakeRoom, true),
        flagKnob("controlCenterIgnoresWrites", &Knobs::controlCenterIgnoresWrites, false),
        secondsKnob("layoutLag", &Knobs::layoutLag, 0),
        namesKnob("parked", &Knobs::parked),
        flagKnob("cameraInUse", &Knobs::cameraInUse, false),
        flagKnob("agentRunning", &Knobs::agentRunning, true),
        textKnob("agentOutcome", &Knobs::agentOutcome, "success"),
        secondsKnob("agentDelay", &Knobs::agentDelay, 0.05),
        {"agentOutcomes", KnobKind::List, [](const In& in, Knobs& k) { k.agentOutcomes = in.strings("agentOutcomes"); },
         [](const Knobs& k, json& j) { j["agentOutcomes"] = k.agentOutcomes; }},
        {"requireEventNumbers", KnobKind::OptionalFlag,
         [](const In& in, Knobs& k) {
             if (in.has("requireEventNumbers")) k.requireEventNumbers = in.boolean("requireEventNumbers", false);
         },
         [](const Knobs& k, json& j) {
             if (k.requireEventNumbers) j["requireEventNumbers"] = *k.requireEventNumbers;
         }},
        {"landingRoutes", KnobKind::List,
         [](const In& in, Knobs& k) {
             k.landingRoutes = stringSet(in, "landingRoutes", {"hid", "session"});
             for (const auto& r : k.landingRoutes)
                 if (r != "hid" && r != "session" && r != "pid" && r != "window" && r != "none")
                     In::failAt(in.path("landingRoutes"), "\"" + r + "\" is not hid, session, pid, window or none");
         },
         [](const Knobs& k, json& j) { j["landingRoutes"] = k.landingRoutes; }},
        flagKnob("clicksDropped", &Knobs::clicksDropped, false),
        flagKnob("pressCountersUnreadable", &Knobs::pressCountersUnreadable, false),
        flagKnob("tapCreateFails", &Knobs::tapCreateFails, false),
        flagKnob("eventSourceFails", &Knobs::eventSourceFails, false),
        flagKnob("screenLocked", &Knobs::screenLocked, false),
        flagKnob("offConsole", &Knobs::offConsole, false),
        textKnob("captureFails", &Knobs::captureFails, ""),
        flagKnob("captureNeverReturns", &Knobs::captureNeverReturns, false),
        flagKnob("captureBlank", &Knobs::captureBlank, false),
        textKnob("clockReading", &Knobs::clockReading, ""),
        flagKnob("windowListGarbage", &Knobs::windowListGarbage, false),
        {"axLatency", KnobKind::Table,
         [](const In& in, Knobs& k) {
             if (in.has("axLatency")) {
                 In lat = in.obj("axLatency");
                 for (auto& [key, v] : lat.self().items()) {
                     std::vector<double> list;
                     auto path = lat.path(key.c_str());
                     auto check = [&](const json& x) {
                         if (!x.is_number() || !std::isfinite(x.get<double>()) || x.get<double>() < 0)
                             In::failAt(path, "expected seconds (a number, or a list of numbers)");
                         list.push_back(x.get<double>());
                     };
                     if (v.is_array())
                         for (auto& x : v) check(x);
                     else
                         check(v);
                     k.axLatency[key] = list;
                 }
             }
         },
         [](const Knobs& k, json& j) {
             json lat = json::object();
             for (auto& [key, v] : k.axLatency) lat[key] = v;
             j["axLatency"] = lat;
         }},
        namesKnob("axHang", &Knobs::axHang),
        {"axFrames", KnobKind::Table,
         [](const In& in, Knobs& k) {
             if (in.has("axFrames")) {
                 In frames = in.obj("axFrames");
                 for (auto& [key, v] : frames.self().items()) {
                     std::vector<std::string> list;
                     if (!v.is_array()) In::failAt(frames.path(key.c_str()), "expected a list of steady, fail or a shift");
                     for (auto& x : v) {
                         if (!x.is_string()) In::failAt(frames.path(key.c_str()), "expected a list of steady, fail or a shift");
                         std::string e = x.get<std::string>();
                         if (!isFrameScript(e))
                             In::failAt(frames.path(key.c_str()), "\"" + e + "\" is not steady, fail or a shift");
                         list.push_back(e);
                     }
                     k.axFrames[key] = list;
                 }
             }
         },
         [](const Knobs& k, json& j) {
             json frames = json::object();
             for (auto& [key, v] : k.axFrames) frames[key] = v;
             j["axFrames"] = frames;
         }},
        namesKnob("axNotImplemented", &Knobs::axNotImplemented),
        {"heldModifiers", KnobKind::Number,
         [](const In& in, Knobs& k) {
             k.heldModifiers = uint64_t(in.integer("heldModifiers", 0, 0, int64_t(1) << 40));
         },
         [](const Knobs& k, json& j) { j["heldModifiers"] = k.heldModifiers; }},
        flagKnob("increaseContrast", &Knobs::increaseContrast, false),
        flagKnob("reduceMotion", &Knobs::reduceMotion, false),
        flagKnob("screenSharing", &Knobs::screenSharing, false),
        flagKnob("networksetupHangs", &Knobs::networksetupHangs, false),
        textKnob("ignoresPoliteQuit", &Knobs::ignoresPoliteQuit, ""),
        textKnob("ignoresForcedQuit", &Knobs::ignoresForcedQuit, ""),
    };
    return rows;
}

const KnobRow* knobRow(const std::string& name) {
    for (const auto& r : knobRows())
        if (name == r.name) return &r;
    return nullptr;
}

Knobs readKnobs(const In& in) {
    Knobs k;
    for (const auto& r : knobRows()) r.read(in, k);
    return k;
}

json knobsJson(const Knobs& k) {
    json j = json::object();
    for (const auto& r : knobRows()) r.write(k, j);
    return j;
}

StatusItem readItem(const In& in) {
    StatusItem s;
    s.serial = uint64_t(in.integer("serial", 0, 1, int64_t(1) << 53));
    s.pid = int(in.integer("pid", 0, 1, std::numeric_limits<int>::max()));
    s.autosave = in.reqStr("autosave");
    readItemFields(in, s);
    s.visible = in.boolean("visible", true);
    s.carried = in.reqNum("carried");
    s.spacing = in.range("spacing", 12, 0, 1000);
    s.padding = in.range("padding", 6, 0, 1000);
    s.alpha = in.range("alpha", 1, 0, 1);
    s.disabledLook = in.boolean("disabledLook", false);
    s.toolTip = in.optStr("toolTip");
    s.windowId = readU32(in, "windowId", 0);
    s.createdAt = in.num("createdAt", 0);
    return s;
}

json itemJson(const StatusItem& s) {
    json j{{"serial", s.serial}, {"pid", s.pid}, {"autosave", s.autosave}};
    writeItemFields(j, s);
    j["visible"] = s.visible;
    j["carried"] = s.carried;
    j["spacing"] = s.spacing;
    j["padding"] = s.padding;
    if (s.alpha != 1) j["alpha"] = s.alpha;
    if (s.disabledLook) j["disabledLook"] = true;
    putOpt(j, "toolTip", s.toolTip);
    j["windowId"] = s.windowId;
    j["createdAt"] = s.createdAt;
    return j;
}

// The state file's top-level parts that the encoder keeps encoded between
// writes; everything else (scalars, the pointer, the drag) is the rest.
enum class Part { knobs, displays, installed, running, items, windows, pending, assertions, presses };
constexpr Part kParts[] = {Part::knobs,   Part::displays, Part::installed,  Part::running, Part::items,
                           Part::windows, Part::pending,  Part::assertions, Part::presses};

const char* partKey(Part p) {
    switch (p) {
    case Part::knobs: return "knobs";
    case Part::displays: return "displays";
    case Part::installed: return "installed";
    case Part::running: return "running";
    case Part::items: return "items";
    case Part::windows: return "windows";
    case Part::pending: return "pending";
    case Part::assertions: return "assertions";
    case Part::presses: return "presses";
    }
    return "";
}

void readHead(const In& in, State& s) {
    s.version = int(in.integer("version", 1, 1, 1));
    s.osVersion = in.str("osVersion", "26.1");
    if (s.osVersion.empty() || !std::isdigit(static_cast<unsigned char>(s.osVersion[0])))
        In::failAt("osVersion", "expected a version such as 26.1");
    s.appearance = in.str("appearance", "light");
    if (s.appearance != "light" && s.appearance != "dark") In::failAt("appearance", "expected light or dark");
    s.createdAt = in.reqNum("createdAt");
    s.bootTime = in.num("bootTime", s.createdAt - 3660);
    s.loginTime = in.num("loginTime", s.createdAt - 3600);
}

void readPart(const In& in, State& s, Part part) {
    switch (part) {
    case Part::knobs:
        if (in.has("knobs")) s.knobs = readKnobs(in.obj("knobs"));
        return;
    case Part::displays: in.each("displays", [&](const In& d) { s.displays.push_back(readDisplay(d)); }); return;
    case Part::installed: in.each("installed", [&](const In& a) { s.installed.push_back(readAppSpec(a)); }); return;
    case Part::running:
        in.each("running", [&](const In& r) {
            RunningApp a;
            a.pid = int(r.integer("pid", 0, 1, std::numeric_limits<int>::max()));
            if (!r.has("pid")) In::failAt(r.path("pid"), "missing");
            a.spec = readAppSpec(r.obj("app"));
            if (r.has("launchDate")) a.launchDate = r.reqNum("launchDate");
            if (r.has("parentPid")) a.parentPid = int(r.integer("parentPid", 1, 0, std::numeric_limits<int>::max()));
            if (r.has("responsiblePid"))
                a.responsiblePid = int(r.integer("responsiblePid", 1, 0, std::numeric_limits<int>::max()));
            a.nextUnnamed = int(r.integer("nextUnnamed", 0, 0, 1 << 30));
            r.each("mainMenu", [&](const In& m) {
                MainMenuEntry e;
                e.depth = int(m.integer("depth", 0, 0, 16));
                e.title = m.str("title", "");
                e.separator = m.boolean("separator", false);
                e.enabled = m.boolean("enabled", true);
                e.state = int(m.integer("state", 0, -1, 1));
                a.mainMenu.push_back(std::move(e));
            });
            for (auto& other : s.running)
                if (other.pid == a.pid) In::failAt(r.path("pid"), "a second app with pid " + std::to_string(a.pid));
            s.running.push_back(std::move(a));
        });
        return;
    case Part::items: in.each("items", [&](const In& i) { s.items.push_back(readItem(i)); }); return;
    case Part::windows:
        in.each("windows", [&](const In& w) {
            Window win;
            win.id = readU32(w, "id", 0);
            win.pid = int(w.integer("pid", 0, 0, std::numeric_limits<int>::max()));
            win.ownerName = w.str("ownerName", "");
            win.layer = int(w.integer("layer", 0, -100000, 100000));
            win.bounds = rectAt(w, "bounds");
            win.title = w.str("title", "");
            win.alpha = w.range("alpha", 1, 0, 1);
            win.onScreen = w.boolean("onScreen", true);
            win.kind = w.str("kind", "app");
            win.clientNumber = readU32(w, "clientNumber", 0);
            win.order = uint64_t(w.integer("order", 0, 0, int64_t(1) << 53));
            win.ignoresMouse = w.boolean("ignoresMouse", false);
            win.picture = w.str("picture", "");
            if (w.has("asker")) {
                const In a = w.obj("asker");
                win.promptService = a.reqStr("service");
                win.promptClient = a.reqStr("client");
                win.promptPid = int(a.integer("pid", 0, 0, std::numeric_limits<int>::max()));
            }
            if (!win.picture.empty() &&
                (win.picture.rfind("art/", 0) != 0 || win.picture.find("..") != std::string::npos ||
                 win.picture.find('/', 4) != std::string::npos))
                In::failAt(w.path("picture"), "expected a file name under art/");
            s.windows.push_back(win);
        });
        return;
    case Part::pending:
        in.each("pending", [&](const In& p) { s.pending.push_back({p.reqStr("key"), p.reqNum("at")}); });
        return;
    case Part::assertions:
        in.each("assertions", [&](const In& a) {
            Assertion as;
            as.id = uint64_t(a.integer("id", 0, 0, int64_t(1) << 53));
            as.pid = int(a.integer("pid", 0, 0, std::numeric_limits<int>::max()));
            for (double n : a.numbers("systemItems")) as.systemItems.push_back(int(n));
            as.bundleIds = a.strings("bundleIds");
            as.activatedAt = a.num("activatedAt", 0);
            as.state = a.str("state", "pending");
            s.assertions.push_back(as);
        });
        return;
    case Part::presses:
        in.each("presses", [&](const In& p) {
            PressRecord r;
            r.time = p.num("time", 0);
            r.callerPid = int(p.integer("callerPid", 0, 0, std::numeric_limits<int>::max()));
            r.serial = uint64_t(p.integer("serial", 0, 0, int64_t(1) << 53));
            r.ownerPid = int(p.integer("ownerPid", 0, 0, std::numeric_limits<int>::max()));
            r.autosave = p.str("autosave", "");
            r.button = int(p.integer("button", 0, 0, 2));
            r.flags = uint64_t(p.integer("flags", 0, 0, int64_t(1) << 53));
            s.presses.push_back(r);
        });
        return;
    }
}

void readDrag(const In& in, State& s) {
    if (!in.has("drag")) return;
    In d = in.obj("drag");
    Drag drag;
    drag.serial = uint64_t(d.integer("serial", 0, 0, int64_t(1) << 53));
    drag.pressPid = int(d.integer("pressPid", 0, 0, std::numeric_limits<int>::max()));
    drag.lastPost = d.num("lastPost", 0);
    drag.eventNumber =
        d.integer("eventNumber", 0, std::numeric_limits<int64_t>::min() / 2, std::numeric_limits<int64_t>::max() / 2);
    drag.start = pointAt(d, "start", {});
    s.drag = drag;
}

void readTail(const In& in, State& s) {
    s.pointer = pointAt(in, "pointer", {756, 491});
    if (in.has("lastEvent")) {
        In le = in.obj("lastEvent");
        for (auto& [key, v] : le.self().items()) {
            char* end = nullptr;
            long type = std::strtol(key.c_str(), &end, 10);
            if (*end || type < 0 || type > 40) In::failAt(le.path(key.c_str()), "expected an event type number");
            if (!v.is_number()) In::failAt(le.path(key.c_str()), "expected a time");
            s.lastEvent[int(type)] = v.get<double>();
        }
    }
    if (in.has("counters")) {
        auto c = in.numbers("counters");
        if (c.size() != 3) In::failAt("counters", "expected 3 numbers (left, right, other)");
        for (int i = 0; i < 3; ++i) {
            if (c[i] < 0 || c[i] > 4294967295.0) In::failAt("counters", "out of range");
            s.counters[i] = uint64_t(c[i]);
        }
    }
    s.lastSyntheticPress = in.integer("lastSyntheticPress", 0, 0, std::numeric_limits<int64_t>::max() / 2);
    s.flagsState = uint64_t(in.integer("flagsState", 0, 0, int64_t(1) << 40));
    s.frontmostPid = int(in.integer("frontmostPid", 0, 0, std::numeric_limits<int>::max()));
    s.nextPid = int(in.integer("nextPid", kFirstSimulatedPid + 100, kFirstSimulatedPid + 1, std::numeric_limits<int>::max() - 1));
    s.nextWindowId = readU32(in, "nextWindowId", 100);
    s.nextOrder = uint64_t(in.integer("nextOrder", 1, 1, int64_t(1) << 53));
    s.grabWindow = readU32(in, "grabWindow", 0);
    s.nextSerial = uint64_t(in.integer("nextSerial", 1, 1, int64_t(1) << 53));
    s.nextAssertion = uint64_t(in.integer("nextAssertion", 1, 1, int64_t(1) << 53));
    s.agentPid = int(in.integer("agentPid", 0, 0, std::numeric_limits<int>::max()));
    s.inputTag = uint64_t(in.integer("inputTag", 0, 0, int64_t(1) << 53));
}

// The cross-check a hand edit could break: every item's owner runs.
void checkItemOwners(const State& s) {
    for (size_t i = 0; i < s.items.size(); ++i)
        if (!s.app(s.items[i].pid))
            In::failAt("items[" + std::to_string(i) + "].pid", "no running app has pid " + std::to_string(s.items[i].pid));
}

State readState(const json& root) {
    In in(root, "");
    State s;
    readHead(in, s);
    for (Part p : kParts) {
        readPart(in, s, p);
        if (p == Part::assertions) readDrag(in, s); // the file's order of checks
    }
    readTail(in, s);
    checkItemOwners(s);
    // Counters a hand edit left behind what the file holds move past it.
    for (auto& it : s.items) {
        if (it.serial >= s.nextSerial) s.nextSerial = it.serial + 1;
        if (it.windowId >= s.nextWindowId) s.nextWindowId = it.windowId + 1;
    }
    for (auto& w : s.windows) {
        if (w.id >= s.nextWindowId) s.nextWindowId = w.id + 1;
        if (w.order >= s.nextOrder) s.nextOrder = w.order + 1;
    }
    for (auto& a : s.running)
        if (isSimulatedPid(a.pid) && a.pid >= s.nextPid) s.nextPid = a.pid + 1;
    return s;
}

Parsed<std::vector<AppSpec>> parseAppsImpl(const std::string& text) {
    return readJson<std::vector<AppSpec>>(text, [](const json& root) {
        In in(root, "");
        std::vector<AppSpec> apps;
        in.each("apps", [&](const In& a) { apps.push_back(readAppSpec(a)); });
        return apps;
    });
}

MachineFixture readMachine(const json& root) {
    In in(root, "");
    MachineFixture m;
    m.osVersion = in.str("osVersion", "26.1");
    m.appearance = in.str("appearance", "light");
    m.bootBeforeCreation = in.range("bootBeforeCreation", 3660, 0, 1e9);
    m.loginBeforeCreation = in.range("loginBeforeCreation", 3600, 0, 1e9);
    in.each("displays", [&](const In& d) { m.displays.push_back(readDisplay(d)); });
    m.pointer = pointAt(in, "pointer", {756, 491});
    if (in.has("counters")) {
        auto c = in.numbers("counters");
        if (c.size() != 3) In::failAt("counters", "expected 3 numbers");
        for (int i = 0; i < 3; ++i) m.counters[i] = uint64_t(std::max(0.0, c[i]));
    }
    m.running = in.strings("running");
    m.frontmost = in.str("frontmost", "");
    if (in.has("knobs")) m.knobs = readKnobs(in.obj("knobs"));
    return m;
}

bool parseBool(const std::string& v, bool& out) {
    if (v == "true" || v == "on" || v == "yes" || v == "1") return out = true, true;
    if (v == "false" || v == "off" || v == "no" || v == "0") return out = false, true;
    return false;
}

} // namespace

Parsed<State> parseState(const std::string& text) { return readJson<State>(text, readState); }

namespace {

json partJson(const State& s, Part part) {
    json list = json::array();
    switch (part) {
    case Part::knobs: return knobsJson(s.knobs);
    case Part::displays:
        for (auto& d : s.displays) list.push_back(displayJson(d));
        return list;
    case Part::installed:
        for (auto& a : s.installed) list.push_back(appSpecJson(a));
        return list;
    case Part::running:
        for (auto& a : s.running) {
            json r{{"pid", a.pid}, {"app", appSpecJson(a.spec)}};
            if (a.launchDate) r["launchDate"] = *a.launchDate;
            if (a.parentPid) r["parentPid"] = *a.parentPid;
            if (a.responsiblePid) r["responsiblePid"] = *a.responsiblePid;
            if (a.nextUnnamed) r["nextUnnamed"] = a.nextUnnamed;
            if (!a.mainMenu.empty()) {
                json menu = json::array();
                for (auto& e : a.mainMenu) {
                    json m{{"depth", e.depth}, {"title", e.title}};
                    if (e.separator) m["separator"] = true;
                    if (!e.enabled) m["enabled"] = false;
                    if (e.state) m["state"] = e.state;
                    menu.push_back(m);
                }
                r["mainMenu"] = menu;
            }
            list.push_back(r);
        }
        return list;
    case Part::items:
        for (auto& i : s.items) list.push_back(itemJson(i));
        return list;
    case Part::windows:
        for (auto& w : s.windows) {
            json wj{{"id", w.id}, {"pid", w.pid}, {"layer", w.layer}, {"bounds", rectJson(w.bounds)}, {"kind", w.kind}};
            if (!w.ownerName.empty()) wj["ownerName"] = w.ownerName;
            if (!w.title.empty()) wj["title"] = w.title;
            if (w.alpha != 1) wj["alpha"] = w.alpha;
            if (!w.onScreen) wj["onScreen"] = false;
            if (w.clientNumber) wj["clientNumber"] = w.clientNumber;
            if (w.order) wj["order"] = w.order;
            if (w.ignoresMouse) wj["ignoresMouse"] = true;
            if (!w.picture.empty()) wj["picture"] = w.picture;
            if (!w.promptService.empty())
                wj["asker"] = {{"service", w.promptService}, {"client", w.promptClient}, {"pid", w.promptPid}};
            list.push_back(wj);
        }
        return list;
    case Part::pending:
        for (auto& p : s.pending) list.push_back({{"key", p.key}, {"at", p.at}});
        return list;
    case Part::assertions:
        for (auto& a : s.assertions)
            list.push_back({{"id", a.id}, {"pid", a.pid}, {"systemItems", a.systemItems}, {"bundleIds", a.bundleIds},
                            {"activatedAt", a.activatedAt}, {"state", a.state}});
        return list;
    case Part::presses:
        for (auto& p : s.presses)
            list.push_back({{"time", p.time}, {"callerPid", p.callerPid}, {"serial", p.serial}, {"ownerPid", p.ownerPid},
                            {"autosave", p.autosave}, {"button", p.button}, {"flags", p.flags}});
        return list;
    }
    return list;
}

// Everything outside the parts: small, and encoded at every write.
json restJson(const State& s) {
    json j = json::object();
    j["version"] = s.version;
    j["osVersion"] = s.osVersion;
    j["appearance"] = s.appearance;
    j["createdAt"] = s.createdAt;
    j["bootTime"] = s.bootTime;
    j["loginTime"] = s.loginTime;
    if (s.drag)
        j["drag"] = {{"serial", s.drag->serial}, {"pressPid", s.drag->pressPid}, {"lastPost", s.drag->lastPost},
                     {"eventNumber", s.drag->eventNumber}, {"start", pointJson(s.drag->start)}};
    j["pointer"] = pointJson(s.pointer);
    json last = json::object();
    for (auto& [type, t] : s.lastEvent) last[std::to_string(type)] = t;
    j["lastEvent"] = last;
    j["counters"] = json::array({s.counters[0], s.counters[1], s.counters[2]});
    j["lastSyntheticPress"] = s.lastSyntheticPress;
    j["flagsState"] = s.flagsState;
    j["frontmostPid"] = s.frontmostPid;
    j["nextPid"] = s.nextPid;
    j["nextWindowId"] = s.nextWindowId;
    if (s.nextOrder > 1) j["nextOrder"] = s.nextOrder;
    if (s.grabWindow) j["grabWindow"] = s.grabWindow;
    j["nextSerial"] = s.nextSerial;
    j["nextAssertion"] = s.nextAssertion;
    j["agentPid"] = s.agentPid;
    if (s.inputTag) j["inputTag"] = s.inputTag;
    return j;
}

json stateTree(const State& s) {
    json j = restJson(s);
    for (Part p : kParts) j[partKey(p)] = partJson(s, p);
    return j;
}

// The text a value has one level down in the file (dump(1) indents by one
// space a level; a string's own line breaks are escaped, so every '\n' is
// a line of the layout).
std::string indentedOnce(const json& value) {
    std::string text = value.dump(1);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out.push_back(' ');
    }
    return out;
}

template <typename Read>
std::string refusal(Read&& read) {
    try {
        read();
    } catch (const FieldError& e) {
        return "the reader would refuse it (" + e.path + ": " + e.message + ")";
    } catch (const json::exception& e) {
        return std::string("the reader would refuse it (unexpected value (") + e.what() + "))";
    }
    return "";
}

// A part's value as last encoded, and its text.
template <typename T>
struct Kept {
    std::optional<T> value;
    std::string text;
};

} // namespace

struct StateEncoder::Cache {
    Kept<Knobs> knobs;
    Kept<std::vector<Display>> displays;
    Kept<std::vector<AppSpec>> installed;
    Kept<std::vector<RunningApp>> running;
    Kept<std::vector<StatusItem>> items;
    Kept<std::vector<Window>> windows;
    Kept<std::vector<PendingLaunch>> pending;
    Kept<std::vector<Assertion>> assertions;
    Kept<std::vector<PressRecord>> presses;

    // Calls f(part, kept slot, the state's value) for every part.
    template <typename F>
    void each(const State& s, F&& f) {
        f(Part::knobs, knobs, s.knobs);
        f(Part::displays, displays, s.displays);
        f(Part::installed, installed, s.installed);
        f(Part::running, running, s.running);
        f(Part::items, items, s.items);
        f(Part::windows, windows, s.windows);
        f(Part::pending, pending, s.pending);
        f(Part::assertions, assertions, s.assertions);
        f(Part::presses, presses, s.presses);
    }
};

StateEncoder::StateEncoder() : cache_(std::make_unique<Cache>()) {}
StateEncoder::~StateEncoder() = default;

Result<std::string> StateEncoder::operator()(const State& s) {
    // The parts that changed since the last text, as trees, checked by
    // their readers first as the whole file would be; the rest always.
    struct Fresh {
        Part part;
        json tree;
        std::string text;
    };
    std::vector<Fresh> fresh;
    json rest;
    std::string why;
    try {
        cache_->each(s, [&](Part part, auto& kept, const auto& value) {
            if (!(kept.value && *kept.value == value)) fresh.push_back({part, partJson(s, part), {}});
        });
        rest = restJson(s);
    } catch (const std::exception& e) {
        return Result<std::string>::failure(std::string("it could not be encoded (") + e.what() + ")");
    }
    // In the reader's order, so the first fault named is the one it names.
    why = refusal([&] {
        In in(rest, "");
        State back;
        readHead(in, back);
        size_t k = 0;
        for (Part p : kParts) {
            if (k < fresh.size() && fresh[k].part == p) {
                json one = json::object();
                one[partKey(p)] = std::move(fresh[k].tree);
                readPart(In(one, ""), back, p);
                fresh[k++].tree = std::move(one[partKey(p)]);
            }
            if (p == Part::assertions) readDrag(in, back);
        }
        readTail(in, back);
        checkItemOwners(s);
    });
    if (!why.empty()) return Result<std::string>::failure(why);

    // The file's text: the keys in the order a whole dump gives them.
    std::map<std::string, std::string> restTexts;
    try {
        for (auto& f : fresh) f.text = indentedOnce(f.tree);
        for (auto& [key, value] : rest.items()) restTexts[key] = indentedOnce(value);
    } catch (const json::exception& e) {
        return Result<std::string>::failure(std::string("it could not be encoded (") + e.what() + ")");
    }
    std::map<std::string_view, const std::string*> keys;
    for (auto& [key, text] : restTexts) keys[key] = &text;
    size_t k = 0;
    cache_->each(s, [&](Part part, auto& kept, const auto&) {
        const bool changed = k < fresh.size() && fresh[k].part == part;
        keys[partKey(part)] = changed ? &fresh[k++].text : &kept.text;
    });
    size_t bytes = 3;
    for (auto& [key, text] : keys) bytes += key.size() + text->size() + 7;
    std::string out;
    out.reserve(bytes);
    out += "{\n";
    size_t left = keys.size();
    for (auto& [key, text] : keys) {
        out += " \"";
        out += key;
        out += "\": ";
        out += *text;
        out += --left ? ",\n" : "\n";
    }
    out += "}";
    if (out.size() > jsonio::kMaxJsonBytes)
        return Result<std::string>::failure("the reader would refuse it (larger than " +
                                            std::to_string(jsonio::kMaxJsonBytes >> 20) + " MB)");

    // Kept for the next write only once the whole text was accepted.
    k = 0;
    cache_->each(s, [&](Part part, auto& kept, const auto& value) {
        if (k < fresh.size() && fresh[k].part == part) {
            kept.value = value;
            kept.text = std::move(fresh[k++].text);
        }
    });
    return Result<std::string>::success(std::move(out));
}

std::string serializeState(const State& s) { return stateTree(s).dump(1); }

Result<std::string> encodeState(const State& s) {
    json tree;
    try {
        tree = stateTree(s);
    } catch (const std::exception& e) {
        return Result<std::string>::failure(std::string("it could not be encoded (") + e.what() + ")");
    }
    return jsonio::checkedText<State>(tree, readState);
}

Parsed<std::vector<AppSpec>> parseApps(const std::string& text) { return parseAppsImpl(text); }

Parsed<MachineFixture> parseMachine(const std::string& text) { return readJson<MachineFixture>(text, readMachine); }

Parsed<Display> parseDisplay(const std::string& text) {
    return readJson<Display>(text, [](const json& j) { return readDisplay(In(j, "display")); });
}

std::string setKnob(Knobs& knobs, const std::string& name, const std::string& value) {
    const KnobRow* row = knobRow(name);
    if (!row) return "no knob is called \"" + name + "\"";
    // Round-trip through the JSON form so that one reader validates both.
    json j = knobsJson(knobs);
    json& slot = j[name];
    switch (row->kind) {
    case KnobKind::OptionalDisplay:
    case KnobKind::OptionalFlag:
        if (value == "default" || value == "none") {
            j.erase(name);
        } else if (row->kind == KnobKind::OptionalDisplay) {
            char* end = nullptr;
            unsigned long id = std::strtoul(value.c_str(), &end, 10);
            if (*end || value.empty()) return name + ": expected a display id";
            slot = id;
        } else {
            bool b;
            if (!parseBool(value, b)) return name + ": expected on or off";
            slot = b;
        }
        break;
    case KnobKind::Flag: {
        bool b;
        if (!parseBool(value, b)) return name + ": expected on or off";
        slot = b;
        break;
    }
    case KnobKind::Number: {
        char* end = nullptr;
        double d = std::strtod(value.c_str(), &end);
        if (*end || value.empty()) return name + ": expected a number";
        slot = d;
        break;
    }
    case KnobKind::Text: slot = value; break;
    case KnobKind::List: {
        json list = json::array();
        std::string cur;
        std::istringstream in(value);
        while (std::getline(in, cur, ','))
            if (!cur.empty()) list.push_back(cur);
        slot = list;
        break;
    }
    case KnobKind::Table: return name + ": set this one with its own command";
    }
    try {
        knobs = readKnobs(In(j, "knobs"));
    } catch (const FieldError& e) {
        return e.path + ": " + e.message;
    }
    return "";
}

std::string knobsText(const Knobs& knobs) { return knobsJson(knobs).dump(1); }

bool isFrameScript(const std::string& e) {
    if (e == "steady" || e == "fail") return true;
    char* end = nullptr;
    std::strtod(e.c_str(), &end);
    return !e.empty() && *end == 0;
}

} // namespace platform::ws
