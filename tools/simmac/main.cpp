// simmac: shows and changes the simulated Mac under $ORV_SIMMAC, for people
// and for tests. Every change goes through the platform library, so the
// running app and every other process see it.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>
#include <set>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tools/simmac/DockCommand.hpp"
#include "tools/simmac/FixtureCommand.hpp"
#include "tools/simmac/HostCommand.hpp"
#include "tools/simmac/LoginItemsCommand.hpp"
#include "tools/simmac/IncumbentCommand.hpp"
#include "tools/simmac/OpenTool.hpp"
#include "tools/simmac/SiblingCommand.hpp"
#include "tools/simmac/FormerProductCommand.hpp"
#include "tools/simmac/Companion.hpp"
#include "tools/simmac/NetworkCommand.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/BluetoothCommand.hpp"
#include "tools/simmac/WiFiCommand.hpp"
#include "tools/simmac/DefaultsCommand.hpp"
#include "tools/simmac/InternetCommand.hpp"
#include "tools/simmac/FeedbackCommand.hpp"
#include "tools/simmac/PasteboardCommand.hpp"
#include "tools/simmac/ScreenshotCommand.hpp"
#include "tools/simmac/UpdatesCommand.hpp"
#include "tools/simmac/KeychainCommand.hpp"
#include "tools/simmac/AccountCommand.hpp"
#include "tools/simmac/ControlsCommand.hpp"
#include "tools/simmac/TypeCommand.hpp"
#include "tools/simmac/BrowserCommand.hpp"
#include "tools/simmac/ItemInput.hpp"
#include "tools/simmac/Power.hpp"
#include "platform/location/Location.hpp"
#include "tools/simmac/CalendarCommand.hpp"
#include "tools/simmac/LocationCommand.hpp"
#include "tools/simmac/Prefs.hpp"
#include "tools/simmac/Render.hpp"
#include "tools/simmac/ResetCommand.hpp"
#include "tools/simmac/SystemTimeCommands.hpp"

using namespace platform;
using ws::WindowServer;

namespace {

using Args = std::vector<std::string>;

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int usage() {
    std::fputs(
        "usage: simmac <command> [arguments]\n"
        "  show                                  the menu bar as text\n"
        "  render <abs.png> [--window <id> | --rect <x> <y> <w> <h>]  draw the bar band, a window or a part\n"
        "  screen <abs.png> [--display <id>]     the whole display as a person sees it\n"
        "  apps | installed | windows | displays | grants | prompts | presses | knobs | idle\n"
        "  window <id> frame <x> <y> <w> <h>     move a window the system owns (System Settings')\n"
        "  window <id> title <text>              name a simulated app's window (the fixtures')\n"
        "  field <bundle id> placeholder <text>|none  a fixture app's focused field\n"
        "  launch|quit|relaunch <bundle id or path>\n"
        "  add <bundle> [--autosave A] [--content W | --square | --length L] [--title T]\n"
        "      [--description D] [--identifier I] [--glyph G]  make an item of a running app\n"
        "  remove|hide|show-item <bundle> <autosave>\n"
        "  move <bundle> <autosave> <x>          a person's Command-drag to x in the bar (fails when the seat stays)\n"
        "  length <bundle> <autosave> <points|variable|square>  the item's length, as its app sets it\n"
        "  click <x> <y> [--command] [--count 2] | drag <x1> <y1> <x2> <y2> [--command] | pointer [<x> <y>]\n"
        "  mouse down|drag|up <x> <y> [--command]  one left-mouse event of a person (a drag held\n"
        "      across commands, so `screen` can show what it shows midway; a press left 5 s ends it)\n"
        "  controls [<window id>] | press \"<name>\" [--role <kind>] [--window <id>] [--nth <n>]\n"
        "      (the controls of app windows as a screen reader reads them; a press scrolls one into view)\n"
        "  idle <seconds>                        nobody has touched the Mac for that long\n"
        "  key <code> [--command] [--shift] [--option] [--control] [--repeat]\n"
        "                                        a person presses and lets go of a key, modifiers held\n"
        "      (--repeat: held, so auto-repeated key downs follow the first)\n"
        "  touch <x> <y> [--hold <seconds>] [--to <x2> <y2>] [--pen]  a finger (or a pen) goes down,\n"
        "      stays, moves to the second point in small steps and lifts\n"
        "  type \"<text>\" [--into \"<field name>\"]  types the text into the front app's key window, one key\n"
        "      press per character (capitals, punctuation, emoji); --into presses that field first\n"
        "  click-item <bundle> <autosave> [--right] [--control] [--option] [--count 2] | scroll <dx> <dy> [--at <x> <y>]\n"
        "      (clicks, drags and scrolls over an app's window reach that window)\n"
        "  preset desk|clamshell|virtual|handshake|crowded|macos27|noGrants|headless\n"
        "  display disconnect <id> | frame <id> <x> <y> <w> <h> | flag <id> <name> on|off | mirror <id> <of|none>\n"
        "  display connect <file.json>           connects the display the file describes (as in presets.json)\n"
        "  display sleep|wake | screen lock|unlock\n"
        "  display increase-contrast on|off | reduce-motion on|off   the person's display settings,\n"
        "      the same as knob increaseContrast|reduceMotion; every process draws again\n"
        "  open <url>                            a person opens an address (x-apple.systempreferences:<pane>\n"
        "      launches or brings forward System Settings showing the pane)\n"
        "  open [-g] <path/to/App.app>           a person opens an app: it starts and comes to the front\n"
        "      (-g: stays in the background); a running app gets a reopen instead\n"
        "  dock [click <bundle id or name>]      the Dock's tiles and the app switcher; a click on a tile\n"
        "      brings its app to the front and reopens it (launches it when not running)\n"
        "  front <bundle id, name or pid>        a person brings a running app to the front (Command-Tab)\n"
        "  screenshot [--window <id> | --rect <x> <y> <w> <h>] [--folder <path>] [--clipboard] [--recording]\n"
        "      [--created <s>] [--helper-stays | --no-helper] [--drop path|created|types]  a person's screenshot\n"
        "  screenshots                           the screen captures the file index holds\n"
        "  mainmenu [<app>] [pick <title> … <title>]  an app's main menu as a person sees it (the front app's),\n"
        "      or a person's pick in it through its submenus; exit 1 with the reason when it cannot be picked\n"
        "  opened                                the addresses handed to the system (log/opened-urls.log)\n"
        "  screenshare on|off                    a screen-sharing viewer connects or leaves (netstat lists\n"
        "      an ESTABLISHED connection on port 5900 while one is connected)\n"
        "  calendar [add <calendar> <title> <start> <end> [--all-day] [--url U] [--location L] [--notes N]\n"
        "        | remove <id> | status normal|restricted|write-only | fail-saves on|off]  calendars and\n"
        "      events (times \"yyyy-MM-dd HH:mm\" in the Mac's zone); access: grant|revoke Calendars <client>\n"
        "  location [services on|off | fix <lat> <lon> | fail <code> | prompt rule|silent\n"
        "        | status restricted|when-in-use|normal <client> | geocode <text> | reverse <lat> <lon>]\n"
        "      Location Services, the app's status, the Mac's position and the calls; access: grant|revoke\n"
        "      Location <client> (each running app is told)\n"
        "  notices [answer notDetermined|denied|authorized|provisional | add-error <text>|none | click <identifier> [<bundle>]]\n"
        "  latency <bundle> <seconds>[,<seconds>...]|default   Accessibility answer time\n"
        "  knob <name> <value> | os <version> | appearance light|dark | agent restart\n"
        "      knob strandOverflow on: before macOS 27, items that do not fit stack at x 2 of the\n"
        "      display, the first to strand (smallest seat) in front, drawn and hit\n"
        "      on macOS 27, a click or an Accessibility press on the agent's \"Show Hidden\" button\n"
        "      opens the agent's menu of the overflowed items under it (closed like any item menu)\n"
        "      knob networksetupHangs on: the networksetup stand-in hangs instead of answering\n"
        "      knob clockReading \"<text>\": Control Center's clock reads that text, not the Mac's time\n"
        "      (\"\" gives the time back)\n"
        "      knob ignoresPoliteQuit|ignoresForcedQuit <bundle id>|none: that simulated app stays when\n"
        "      asked to quit (SIGTERM), or even when forced (SIGKILL)\n"
        "  grant|revoke <Service> [client] [--unseen] | prompt-rule none|allow|deny\n"
        "  settings add <Service> <App.app>      the + under System Settings' list picking that app\n"
        "  tccutil reset <Service|All> [client] | responsible <pid> <client|none>\n"
        "  controlcenter restart | menu [pick <title> | close] | tap disable <pid> timeout|input\n"
        "  controlcenter show|hide <module>      a person's switch for a Control Center item (WiFi, Sound, ...)\n"
        "  front <bundle id, name or pid>        make a running app the frontmost one\n"
        "  power [sources none|ac|battery|noinfo | providing ac|battery|none\n"
        "        | battery <percent> charging|draining|held|full | estimate <seconds>|estimating\n"
        "        | registry set <key> <json>|remove <key>|none|fails|notdict|reset | lowpower on|off\n"
        "        | assertions [clear|unreadable] | assert <pid> <path> <type> <name> [--on-behalf-of <pid> <path>]\n"
        "          [--age <seconds>] | clamshell held on|off | clamshell mode <mode>|none [floor <percent>]\n"
        "        | limit <percent>...|none | modes auto|low|high auto|low|high [--no-high-power]]  power\n"
        "  codesign sign <bundle.app> [--team <T>] [--notarize] [--identifier <id>]  the signing authority signs\n"
        "  updates [publish <bundle.app> --version <v> --build <n> [options] | withdraw | delay <s>]  the update\n"
        "      service's feed (tools/simmac/README.md lists the options and decoys)\n"
        "  sibling sallowmere installed|missing  the companion app put back or removed\n"
        "  sibling sallowmere delay <s> | next ok|fail  how long the companion takes; its next answer\n"
        "  sibling tarrowin owner on|off         the calendar app starts or stops showing the time\n"
        "  former-product install|remove         the former product's preferences and support folder\n"
        "  post <name> [--object <o>] [key=value ...]  a distributed notice from another process\n"
        "  usb [add <product name> | remove <product name> | none]  the USB devices attached (a name twice: two devices)\n"
        "  notify <name>                         post a Darwin notify name to every process\n"
        "  bluetooth [power on|off | device <name> [connected|paired on|off] [main|left|right|case <percent>|none]\n"
        "        [minor <type>|none] [sources <list>] [address <aa:bb:..>]\n"
        "        [charging on|off] [part left|right|none] [category <kind>|none] | remove <name>\n"
        "        | report normal|delay <s>|hang|stubborn|exit <code>|empty|garbage|nocontroller\n"
        "        | authorization restricted|<number>|grants]  Bluetooth\n"
        "  wifi [network <name>|none | interface on|off | power on|off | signal <dBm> | noise <dBm>\n"
        "        | rate <Mb/s> | channel <band> <number> [<width>] | channel none | phy <0-7>\n"
        "        | security <0-15>|unknown|none | known add|remove <name> | known add <name> --password <text>\n"
        "        | join <name> [<band>] ok|<code> [--delay <s>] | join clear  how the next associations end\n"
        "        | power refuse <text>|accept | power stays-off on|off  how an app's power switch is answered\n"
        "        | scan add <name> <dBm> <band> [--channel <n>] [--open|--enterprise] [--password <text>]\n"
        "        | scan remove <name> [<band>] | scan clear | scan delay <s> | scan fail on|off | scans\n"
        "        | hotspot [none|silent|on | list|dictionary | empty | phone <id> <name> [--battery <n>] [--signal <n>]\n"
        "          [--network <type>] | phone remove <id> | answer <id> <name> <password> [--delay <s>]\n"
        "          [--appears-after <s>] | answer <id> nothing]]  the Wi-Fi client and Instant Hotspot phones\n"
        "  keychain [remove <service> <account> | fail <status>|none | groups default|none]\n"
        "                                        the keychain's items (never their data), a status every call answers\n"
        "  keychain add <service> <account> [--group <g>] [--needs-interaction] (data on stdin)\n"
        "        | needs-interaction <service> <account> on|off  another app's item; one read needs the person\n"
        "  account [add|revoke|delete <email> | tokens life <s>|default | tokens age <s>|none\n"
        "        | next <path> <status> [<file>] | keyring put <email> | keyring remove\n"
        "        | loopback allow|refuse|elsewhere]  the account service\n"
        "  browser [sign-in [<tab>] [--as <email>] [--method <m>] | deny [<tab>] | close [<tab>]\n"
        "        | delete-account [<tab>] [--as <email>]]  the default browser's tabs and private sheets\n"
        "  passkey [add|remove <email> | approve | cancel]  this Mac's passkeys and the passkey sheet\n"
        "  network [interface <bsd> <type> [<display name>] [--speed <bits/s>] [--baud <bits/s>]\n"
        "        | interface <bsd> remove | rate <bsd> <down> <up> | counters <bsd> <received> <sent>\n"
        "        | route <bsd>|none [--router <address>] [--ipv6] | address <bsd> <ipv4> <mask>\n"
        "        | address <bsd> remove <ipv4>]  interfaces, link speeds, byte counters, IPv4 and IPv6 routes\n"
        "  model [on|off | latency <seconds> | answer <prompt> <answer> | fail <prompt>\n"
        "        | otherwise <answer>|fail | clear | asked]  the on-device language model\n"
        "  defaults read <domain> [<key>] | defaults write <domain> <key> bool|int|real|string <value>\n"
        "      | defaults delete <domain> <key>   preferences, as every process reads them\n"
        "  incumbent [profile \"<show>\" \"<hide>\" \"<always hide>\" [--setapp] | none]  another menu-bar\n"
        "      manager's saved arrangement (comma-separated ids, right to left), or none\n"
        "  internet [canned|off]                 the simulated Mac's internet: answers from $ORV_SIMMAC/web, or none\n"
        "  internet answer <url> <status> <file> | forget <url> | log | fetch <url>\n"
        "  feedback [show <code> [--save-snapshot <path>] | diagnostics | next <path> <status> [<file>]\n"
        "        | screenshot-limit <bytes>|default | clear]  what the maker's feedback service received\n"
        "  prefs stall|release <domain>          the app's preference file hangs when opened, until released\n"
        "  prefs container <domain> unreadable|readable  a sandboxed app's preferences cannot be read\n"
        "  tz [<IANA zone>|local]                the Mac's time zone; every process takes a new one\n"
        "  computer-name [<text>|none]           the Mac's computer name (Sharing)\n"
        "  host [marketing-name|model <text>|none|default | perflevels none|default]  hardware and kernel facts\n"
        "  ombrel viewers <n>                    the remote-desktop app's presence file: n viewers, stamped now\n"
        "  host account-uuid <UUID>|new|none     the account's UUID (names its login records file)\n"
        "  loginitems [add <id> <path> [--off] | remove <id> [<path>] | allow|deny <id> |\n"
        "      approval required|automatic | service normal|hang|refuse <text>|notfound|none]  login items\n"
        "  login                                 a person logs in again: enabled login items open in the background\n"
        "  console [owner <uid>|none|default]    the console device's owner (none: no device)\n"
        "  notice wake|active|clock-changed      the Mac wakes, the login becomes active again, the clock is set\n"
        "  priority <bundle or pid> [outside on|off]  a process's background band, or taskpolicy -b|-B on it\n"
        "  reset | logout\n",
        stdout);
    return 2;
}

constexpr double kMaxPoints = 100000;

bool number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == 0 && std::isfinite(out);
}

std::optional<std::string> option(Args& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) {
            std::string v = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return v;
        }
    return std::nullopt;
}

bool flag(Args& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == name) {
            args.erase(args.begin() + long(i));
            return true;
        }
    return false;
}

std::optional<ws::AppInfo> runningApp(const std::string& key) {
    char* end = nullptr;
    long pid = std::strtol(key.c_str(), &end, 10);
    for (auto& a : WindowServer::shared().runningApps())
        if ((a.bundleId && *a.bundleId == key) || a.executablePath == key || a.name == key ||
            (*end == 0 && a.pid == pid))
            return a;
    return std::nullopt;
}

std::optional<ws::ItemInfo> findItem(const std::string& app, const std::string& autosave) {
    auto a = runningApp(app);
    if (!a) return std::nullopt;
    const auto state = WindowServer::shared().state();
    for (auto& it : state->items)
        if (it.pid == a->pid && it.autosave == autosave) return WindowServer::shared().item(it.serial);
    return std::nullopt;
}

// A second click at once is a double click: its events count 2, as macOS
// counts a click within the double-click interval.
void personClick(ws::Point at, uint64_t flags, int count = 1) {
    for (int k = 1; k <= count; ++k) {
        auto down = events::Event::mouse(nullptr, events::EventType::LeftMouseDown, at);
        down.flags = flags;
        down.clickState = k;
        events::personEvent(down);
        auto up = events::Event::mouse(nullptr, events::EventType::LeftMouseUp, at);
        up.flags = flags;
        up.clickState = k;
        events::personEvent(up);
    }
}

void personDrag(ws::Point from, ws::Point to, uint64_t flags) {
    auto down = events::Event::mouse(nullptr, events::EventType::LeftMouseDown, from);
    down.flags = flags;
    events::personEvent(down);
    for (int i = 1; i <= 8; ++i) {
        ws::Point p{from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8};
        auto drag = events::Event::mouse(nullptr, events::EventType::LeftMouseDragged, p);
        drag.flags = flags;
        events::personEvent(drag);
    }
    auto up = events::Event::mouse(nullptr, events::EventType::LeftMouseUp, to);
    up.flags = flags;
    events::personEvent(up);
}

const char* policyName(ws::Policy p) {
    return p == ws::Policy::Regular ? "regular" : p == ws::Policy::Accessory ? "accessory" : "prohibited";
}

int outcome(const ws::Outcome& o) { return o ? 0 : fail(o.error); }

int cmdShow(Args&) {
    std::fputs(ws::describeBar(WindowServer::shared().bar()).c_str(), stdout);
    return 0;
}

int cmdApps(Args&) {
    // The parent is the last column: 1 for an app the system launched.
    for (auto& a : WindowServer::shared().runningApps()) {
        const int parent = a.simulated ? a.parentPid.value_or(1) : platform::host::parentPidOf(a.pid);
        std::printf("%9d  %-11s %s %-34s %-24s parent %d\n", a.pid, policyName(a.policy), a.active ? "*" : " ",
                    a.bundleId.value_or("-").c_str(), a.name.c_str(), parent);
    }
    return 0;
}

int cmdInstalled(Args&) {
    for (auto& a : WindowServer::shared().installedApps())
        std::printf("%-36s %-22s %s\n", a.bundleId.value_or("-").c_str(), a.name.c_str(),
                    a.bundlePath.value_or(a.executablePath).c_str());
    return 0;
}

int cmdWindows(Args&) {
    for (auto& w : WindowServer::shared().windows())
        std::printf("%6u  layer %11d  pid %9d  %-16.16s (%.1f, %.1f, %.1f, %.1f)%s  %s\n", w.number, w.layer,
                    w.ownerPid, w.ownerName.c_str(), w.bounds.minX(), w.bounds.minY(), w.bounds.width(),
                    w.bounds.height(), w.onScreen ? "" : " off", w.title.c_str());
    return 0;
}

// window <id> frame <x> <y> <w> <h>: moves a window the system owns (System
// Settings'), top-left global points as `windows` lists them.
int cmdWindow(Args& a) {
    double v[4];
    char* end = nullptr;
    const unsigned long id = a.empty() ? 0 : std::strtoul(a[0].c_str(), &end, 10);
    if (a.size() == 3 && a[1] == "title" && end && !*end) return simmac::windowTitle(uint32_t(id), a[2]);
    if (a.size() != 6 || a[1] != "frame" || !end || *end) return usage();
    for (int i = 0; i < 4; ++i)
        if (!number(a[size_t(i) + 2], v[i]) || !(std::fabs(v[i]) <= kMaxPoints)) return usage();
    return outcome(WindowServer::shared().setSystemWindowFrame(uint32_t(id), {v[0], v[1], v[2], v[3]}));
}

void announceGrants();

// settings add <Service> <App.app>: the "+" under System Settings' privacy
// list picking that app: its row is switched on, bound to that copy.
int cmdSettings(Args& a) {
    if (a.size() != 3 || a[0] != "add") return usage();
    const auto s = privacy::serviceNamed(a[1]);
    if (!s) return fail("no privacy service is called " + a[1]);
    const auto id = platform::host::infoStringOf(a[2], "CFBundleIdentifier");
    if (!id || id->empty()) return fail(a[2] + " is not an app bundle with an identifier");
    const auto copy = privacy::requirementOf(a[2]);
    if (!copy) return fail("cannot read the code signature or executable of " + a[2]);
    if (!privacy::grant(*s, *id, false, copy)) return fail(privacy::lastProblem());
    announceGrants();
    std::printf("%s: %s is on\n", a[1].c_str(), id->c_str());
    return 0;
}

int cmdDisplays(Args&) {
    auto& server = WindowServer::shared();
    for (auto& s : server.screens()) {
        std::printf("display %u%s: \"%s\" uuid %s vendor 0x%X frame (%.0f, %.0f, %.0f, %.0f) scale %.0f bar %.0f",
                    s.id, s.primary ? " (primary)" : "", s.name.c_str(), s.uuid.value_or("-").c_str(), s.vendor,
                    s.frame.minX(), s.frame.minY(), s.frame.width(), s.frame.height(), s.scale, s.menuBarHeight);
        if (s.auxiliaryTopLeft)
            std::printf(" notch %.0f to %.0f", s.auxiliaryTopLeft->maxX(), s.auxiliaryTopRight->minX());
        std::printf("\n");
    }
    for (auto& d : server.onlineDisplays()) std::printf("online %u vendor 0x%X\n", d.id, d.vendor);
    if (server.displaysAsleep()) std::printf("displays asleep\n");
    return 0;
}

int cmdLaunch(Args& a) {
    if (a.size() != 1) return usage();
    std::string error;
    auto pid = WindowServer::shared().launch(a[0], &error);
    if (!pid) return fail(error);
    std::printf("%d\n", *pid);
    return 0;
}

int cmdQuit(Args& a) {
    if (a.size() != 1) return usage();
    auto app = runningApp(a[0]);
    if (!app) return fail(a[0] + " is not running");
    if (!app->simulated) {
        // A real process is asked, as the system asks an app to quit.
        const auto posted = platform::DistributedNotificationCenter::defaultCenter().post(
            platform::notices::quitWire, std::nullopt, {{"pid", int64_t(app->pid)}});
        return posted.value ? 0 : fail("the quit request to " + a[0] + " could not be sent: " + posted.error);
    }
    return outcome(WindowServer::shared().quit(app->pid));
}

int cmdRelaunch(Args& a) {
    if (a.size() != 1) return usage();
    std::string error;
    auto pid = WindowServer::shared().relaunch(a[0], &error);
    if (!pid) return fail(error);
    std::printf("%d\n", *pid);
    return 0;
}

int cmdAdd(Args& a) {
    ws::ItemRequest req;
    if (auto v = option(a, "--autosave")) req.autosave = *v;
    if (auto v = option(a, "--title")) req.title = *v;
    if (auto v = option(a, "--description")) req.description = *v;
    if (auto v = option(a, "--identifier")) req.identifier = *v;
    if (auto v = option(a, "--glyph")) req.art = {ws::Art::Kind::Glyph, *v, ""};
    if (auto v = option(a, "--content")) {
        if (!number(*v, req.content) || req.content < 0) return fail("--content needs a width in points");
    } else {
        req.content = 22;
    }
    if (auto v = option(a, "--length")) {
        if (!number(*v, req.length) || req.length < 0) return fail("--length needs points");
    }
    if (flag(a, "--square")) req.length = ws::kSquareLength;
    if (a.size() != 1) return usage();
    auto app = runningApp(a[0]);
    if (!app) return fail(a[0] + " is not running");
    if (req.art.kind == ws::Art::Kind::None) req.art = {ws::Art::Kind::Glyph, "circle", ""};
    std::string error;
    auto serial = WindowServer::shared().createItem(app->pid, req, &error);
    if (!serial) return fail(error);
    auto it = WindowServer::shared().item(*serial);
    std::printf("%s at x %.1f\n", it->autosave.c_str(), it->axFrame.minX());
    return 0;
}

int cmdItemOp(Args& a, const std::string& op) {
    if (a.size() != 2) return usage();
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    auto& server = WindowServer::shared();
    if (op == "remove") return outcome(server.removeItem(it->serial));
    return outcome(server.setItemVisible(it->serial, op == "show"));
}

int cmdLength(Args& a) {
    double length;
    if (a.size() != 3) return usage();
    if (a[2] == "variable") length = ws::kVariableLength;
    else if (a[2] == "square") length = ws::kSquareLength;
    else if (!number(a[2], length) || length < 0) return fail("a length is points, variable or square");
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    ws::ItemChanges c;
    c.length = length;
    return outcome(WindowServer::shared().updateItem(it->serial, c));
}

int cmdMove(Args& a) {
    double x;
    if (a.size() != 3 || !number(a[2], x)) return usage();
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    if (!ws::isHittable(it->state))
        return fail(a[1] + " of " + a[0] + " is " + ws::stateName(it->state) + ", where a person cannot grab it");
    auto bar = WindowServer::shared().bar();
    double grabX = it->axFrame.midX();
    if (bar.deadZone && grabX >= bar.deadZone->first && grabX < bar.deadZone->second)
        grabX = it->axFrame.minX() < bar.deadZone->first ? it->axFrame.minX() + 1 : it->axFrame.maxX() - 1;
    ws::Point from{grabX, it->axFrame.midY()};
    personDrag(from, {x, bar.top + bar.height / 2}, events::kFlagCommand);
    auto after = WindowServer::shared().item(it->serial);
    // A drop between the neighbours it already has stores no seat: nothing moved.
    if (after && after->laidOut && after->carried == it->carried) {
        char seat[32];
        std::snprintf(seat, sizeof seat, "%g", after->carried);
        return fail(a[1] + " of " + a[0] + " was dropped where it already sits, so its seat stays " + seat);
    }
    if (after) std::printf("%s now at x %.1f, seat %g\n", after->autosave.c_str(), after->axFrame.minX(), after->carried);
    return 0;
}

int cmdClick(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    int count = 1;
    if (auto c = option(a, "--count")) {
        if (*c != "1" && *c != "2") return fail("--count is 1 or 2");
        count = std::atoi(c->c_str());
    }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    personClick({x, y}, flags, count);
    return 0;
}

int cmdKey(Args& a) {
    // The modifiers held down with the key reach the app with it.
    uint64_t flags = 0;
    if (flag(a, "--command")) flags |= events::kFlagCommand;
    if (flag(a, "--shift")) flags |= events::kFlagShift;
    if (flag(a, "--option")) flags |= events::kFlagOption;
    if (flag(a, "--control")) flags |= events::kFlagControl;
    const bool held = flag(a, "--repeat");
    double code;
    if (a.size() != 1 || !number(a[0], code) || code < 0 || code > 127 || code != double(int(code))) return usage();
    auto down = events::Event::keyboard(nullptr, int(code), true);
    down.flags = flags;
    events::personEvent(down);
    // A held key repeats about every 80 ms after a first pause.
    for (int i = 0; held && i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 300 : 80));
        auto again = down;
        again.autorepeat = true;
        events::personEvent(again);
    }
    auto up = events::Event::keyboard(nullptr, int(code), false);
    up.flags = flags;
    events::personEvent(up);
    return 0;
}

// A finger (subtype touch) or a pen (tablet point) on the screen: down, held,
// moved in steps of a few points, lifted; routed like a click.
int cmdTouch(Args& a) {
    const bool pen = flag(a, "--pen");
    double hold = 0;
    if (auto h = option(a, "--hold"); h && (!number(*h, hold) || hold < 0 || hold > 30)) return fail("--hold is seconds, 0 to 30");
    std::optional<ws::Point> to;
    for (size_t i = 0; i + 2 < a.size(); ++i)
        if (a[i] == "--to") {
            double x2, y2;
            if (!number(a[i + 1], x2) || !number(a[i + 2], y2)) return usage();
            to = ws::Point{x2, y2};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 3);
            break;
        }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    const int subtype = pen ? 1 : 3;
    auto send = [subtype](events::EventType type, ws::Point at) {
        auto e = events::Event::mouse(nullptr, type, at);
        e.subtype = subtype;
        events::personEvent(e);
    };
    const ws::Point from{x, y};
    send(events::EventType::LeftMouseDown, from);
    if (hold > 0) std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    ws::Point last = from;
    if (to) {
        const double distance = std::hypot(to->x - x, to->y - y);
        const int steps = std::max(1, int(std::ceil(distance / 4)));
        for (int i = 1; i <= steps; ++i) {
            last = {x + (to->x - x) * i / steps, y + (to->y - y) * i / steps};
            send(events::EventType::LeftMouseDragged, last);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    send(events::EventType::LeftMouseUp, last);
    return 0;
}

int cmdDrag(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    double v[4];
    if (a.size() != 4) return usage();
    for (int i = 0; i < 4; ++i)
        if (!number(a[size_t(i)], v[i])) return usage();
    personDrag({v[0], v[1]}, {v[2], v[3]}, flags);
    return 0;
}

// One left-mouse event of a person: a drag can be held between commands.
int cmdMouse(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    static const std::map<std::string, events::EventType> kinds = {{"down", events::EventType::LeftMouseDown},
                                                                   {"drag", events::EventType::LeftMouseDragged},
                                                                   {"up", events::EventType::LeftMouseUp}};
    double x, y;
    if (a.size() != 3 || !kinds.count(a[0]) || !number(a[1], x) || !number(a[2], y)) return usage();
    auto e = events::Event::mouse(nullptr, kinds.at(a[0]), {x, y});
    e.flags = flags;
    events::personEvent(e);
    return 0;
}

int cmdPointer(Args& a) {
    if (a.empty()) {
        auto p = WindowServer::shared().pointer();
        std::printf("%.1f %.1f\n", p.x, p.y);
        return 0;
    }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, {x, y}));
    return 0;
}

int cmdDisplay(Args& a) {
    auto& server = WindowServer::shared();
    if (a.size() == 1 && (a[0] == "sleep" || a[0] == "wake")) {
        auto e = server.setKnob("displaysAsleep", a[0] == "sleep" ? "on" : "off");
        return e.empty() ? 0 : fail(e);
    }
    if (a.size() == 2 && (a[0] == "increase-contrast" || a[0] == "reduce-motion")) {
        if (a[1] != "on" && a[1] != "off") return usage();
        auto e = server.setKnob(a[0] == "increase-contrast" ? "increaseContrast" : "reduceMotion", a[1]);
        return e.empty() ? 0 : fail(e);
    }
    if (a.size() == 2 && a[0] == "disconnect") return outcome(server.disconnectDisplay(uint32_t(std::atoi(a[1].c_str()))));
    if (a.size() == 6 && a[0] == "frame") {
        double v[4];
        for (int i = 0; i < 4; ++i)
            if (!number(a[size_t(i) + 2], v[i])) return usage();
        return outcome(server.setDisplayFrame(uint32_t(std::atoi(a[1].c_str())), {v[0], v[1], v[2], v[3]}));
    }
    if (a.size() == 4 && a[0] == "flag")
        return outcome(server.setDisplayFlag(uint32_t(std::atoi(a[1].c_str())), a[2], a[3] == "on"));
    if (a.size() == 3 && a[0] == "mirror") {
        std::optional<uint32_t> of;
        if (a[2] != "none") of = uint32_t(std::atoi(a[2].c_str()));
        return outcome(server.setMirror(uint32_t(std::atoi(a[1].c_str())), of));
    }
    if (a.size() == 2 && a[0] == "connect") {
        auto text = fs::readFile(a[1]);
        if (!text) return fail("cannot read " + a[1]);
        auto d = ws::parseDisplay(*text);
        if (!d) return fail(a[1] + ": " + d.error);
        return outcome(server.connectDisplay(*d.value));
    }
    return usage();
}

int cmdScreen(Args& a) {
    std::optional<uint32_t> display;
    if (auto v = option(a, "--display")) {
        double id;
        if (!number(*v, id) || id < 0) return fail("--display needs a display id (see simmac displays)");
        display = uint32_t(id);
    }
    if (a.size() == 1 && a[0] != "lock" && a[0] != "unlock") {
        std::string error;
        if (!simmac::screenToPNG(a[0], display, error)) return fail(error);
        std::printf("wrote %s\n", a[0].c_str());
        return 0;
    }
    if (a.size() != 1 || (a[0] != "lock" && a[0] != "unlock")) return usage();
    auto e = WindowServer::shared().setKnob("screenLocked", a[0] == "lock" ? "on" : "off");
    return e.empty() ? 0 : fail(e);
}

int cmdOpen(Args& a) {
    // An application bundle opens as a person opens it (the `open` stand-in).
    if (!a.empty() && (a[0] == "-g" || fs::isDirectory(a[0]))) return simmac_tool::open(a);
    if (a.size() != 1) return usage();
    if (!ui::feedback::openURL(a[0])) return fail("no app here opens " + a[0]);
    // An app started for the address must get ready in time.
    if (!ui::feedback::waitForPendingOpens()) return fail("the app that opens it was not ready in time");
    if (auto front = WindowServer::shared().frontmostApp(); front && front->bundleId == "com.apple.systempreferences")
        for (auto& w : WindowServer::shared().windows())
            if (w.ownerPid == front->pid && w.layer == 0) std::printf("%s shows \"%s\"\n", front->name.c_str(), w.title.c_str());
    return 0;
}

int cmdOpened(Args& a) {
    if (!a.empty()) return usage();
    const std::string path = fs::join(fs::simmacRoot(), "log/opened-urls.log");
    auto text = fs::readOwnFile(path, fs::kMaxLogFileBytes);
    if (text.refused()) return fail(text.error);
    if (!text.ok()) {
        std::printf("No address was opened yet.\n");
        return 0;
    }
    std::fputs(text.bytes.c_str(), stdout);
    return 0;
}

int cmdScreenshare(Args& a) {
    if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return usage();
    auto e = WindowServer::shared().setKnob("screenSharing", a[0]);
    return e.empty() ? 0 : fail(e);
}

int cmdNotices(Args& a) {
    namespace un = usernotify;
    if (a.size() == 2 && a[0] == "answer") {
        auto s = un::statusNamed(a[1]);
        if (!s) return usage();
        return un::setScriptedAnswer(*s) ? 0 : fail(un::lastProblem());
    }
    if (a.size() == 2 && a[0] == "add-error")
        return un::setAddError(a[1] == "none" ? "" : a[1]) ? 0 : fail(un::lastProblem());
    if ((a.size() == 2 || a.size() == 3) && a[0] == "click") {
        const auto why = un::click(a[1], a.size() == 3 ? std::optional<std::string>(a[2]) : std::nullopt);
        return why ? fail(*why) : 0;
    }
    if (!a.empty()) return usage();
    for (auto& n : un::delivered()) {
        std::printf("%-28s %-30s %s%s\n  %s\n", n.bundle.c_str(), n.identifier.c_str(), n.title.c_str(),
                    n.category.empty() ? "" : ("  [" + n.category + "]").c_str(), n.body.c_str());
        if (!n.userInfo.empty()) std::printf("  user info: %s\n", un::describe(n.userInfo).c_str());
        if (!n.presentation.empty()) {
            std::string shown;
            for (const auto& p : n.presentation) shown += (shown.empty() ? "" : ", ") + p;
            std::printf("  presented while frontmost: %s\n", shown.c_str());
        }
    }
    return 0;
}

// The copy a record belongs to, and whether the installed copy of its app
// is that copy (the installed copy: the client's bundle in ~/Applications,
// else in the simulated Mac's /Applications).
std::string grantCopyNote(const privacy::Record& r) {
    if (r.requirement.empty()) return "  copy: any";
    std::string note = "  copy: " + r.requirement;
    for (const std::string& dir : {fs::join(fs::home(), "Applications"), fs::join(fs::simmacRoot(), "root/Applications")}) {
        for (const auto& name : fs::listNames(dir)) {
            const std::string bundle = fs::join(dir, name);
            if (name.size() < 4 || name.substr(name.size() - 4) != ".app") continue;
            if (platform::signing::bundleIdentifier(bundle) != r.client) continue;
            return note + (privacy::requirementOf(bundle) == r.requirement
                               ? " (the installed copy " + bundle + ")"
                               : " (another copy: the installed copy " + bundle + " does not match)");
        }
    }
    return note + " (no installed copy found)";
}

// Processes with an open permission prompt hear that it may be answered.
void announceGrants() { (void)platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::privacyWire); }

int cmdGrant(Args& a, bool on) {
    bool unseen = flag(a, "--unseen");
    // `--copy <bundle.app>`: the grant belongs to that copy, as dragging it into the list does.
    std::optional<std::string> copy;
    if (auto it = std::find(a.begin(), a.end(), "--copy"); on && it != a.end()) {
        if (it + 1 == a.end()) return usage();
        copy = privacy::requirementOf(*(it + 1));
        if (!copy) return fail("cannot read the code signature or executable of " + *(it + 1));
        a.erase(it, it + 2);
    }
    if (a.empty() || a.size() > 2) return usage();
    auto s = privacy::serviceNamed(a[0]);
    if (!s) return fail("no privacy service is called " + a[0]);
    std::string client = a.size() == 2 ? a[1] : "com.zentrova.orvelline";
    bool ok = on ? privacy::grant(*s, client, unseen, copy) : privacy::revoke(*s, client);
    if (ok) announceGrants();
    if (ok && *s == privacy::Service::Location) platform::location::announceChange(); // an open prompt is answered
    return ok ? 0 : fail(privacy::lastProblem());
}

int cmdGrants(Args&) {
    for (auto& r : privacy::records())
        std::printf("%-15s %-40s %s%s%s\n", privacy::serviceName(r.service), r.client.c_str(),
                    r.allowed ? "allowed" : "off", r.unseenUntilRelaunch ? " (unseen until relaunch)" : "",
                    grantCopyNote(r).c_str());
    std::printf("prompts are answered: %s\n", privacy::promptRule().c_str());
    return 0;
}

int cmdPrompts(Args&) {
    for (auto& p : privacy::prompts())
        std::printf("%.3f  %-15s %s\n", p.time, privacy::serviceName(p.service), p.client.c_str());
    return 0;
}

int cmdTccutil(Args& a) {
    if (a.size() < 2 || a[0] != "reset") return usage();
    std::optional<privacy::Service> s;
    if (a[1] != "All") {
        s = privacy::serviceNamed(a[1]);
        if (!s) return fail("no privacy service is called " + a[1]);
    }
    privacy::reset(s, a.size() > 2 ? std::optional<std::string>(a[2]) : std::nullopt);
    announceGrants();
    return 0;
}

int cmdPresses(Args&) {
    for (auto& p : WindowServer::shared().pressLog())
        std::printf("%.3f  caller %d  pid %d  %s\n", p.time, p.callerPid, p.ownerPid, p.autosave.c_str());
    return 0;
}

int cmdIdle(Args& a) {
    auto& server = WindowServer::shared();
    if (a.size() == 1) {
        double seconds = 0;
        if (!number(a[0], seconds) || seconds < 0) return usage();
        return server.setIdle(seconds) ? 0 : fail("the window server did not take the idle time");
    }
    if (!a.empty()) return usage();
    std::printf("any input: %.1f s\n", server.secondsSinceLastEvent(0xFFFFFFFF));
    for (int t : {1, 2, 5, 6, 10, 12, 22})
        std::printf("type %2d: %.1f s\n", t, server.secondsSinceLastEvent(uint32_t(t)));
    std::printf("presses: left %u right %u other %u\n", server.pressCounter(1), server.pressCounter(3),
                server.pressCounter(25));
    return 0;
}

int cmdRender(Args& a) {
    std::optional<uint32_t> window;
    if (auto v = option(a, "--window")) window = uint32_t(std::strtoul(v->c_str(), nullptr, 10));
    std::optional<Rect> rect;
    for (size_t i = 0; i + 4 < a.size(); ++i)
        if (a[i] == "--rect") {
            double v[4];
            for (int k = 0; k < 4; ++k)
                if (!number(a[i + 1 + size_t(k)], v[k])) return usage();
            rect = Rect{v[0], v[1], v[2], v[3]};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 5);
            break;
        }
    if (a.size() != 1) return usage();
    std::string error;
    if (!simmac::renderToPNG(a[0], window, rect, error)) return fail(error);
    std::printf("wrote %s\n", a[0].c_str());
    return 0;
}

int cmdModel(Args& a) {
    namespace md = model;
    if (a.empty()) {
        const md::Script s = md::script();
        std::printf("model %s, latency %g s\n", s.available ? "available" : "unavailable", s.latency);
        for (auto& e : s.table)
            std::printf("  \"%s\" -> %s\n", e.prompt.c_str(), e.answer ? ("\"" + *e.answer + "\"").c_str() : "fails");
        std::printf("  anything else -> %s\n", s.otherwise ? ("\"" + *s.otherwise + "\"").c_str() : "fails");
        return 0;
    }
    bool ok = false;
    double v = 0;
    if (a.size() == 1 && (a[0] == "on" || a[0] == "off")) ok = md::setAvailable(a[0] == "on");
    else if (a.size() == 2 && a[0] == "latency") {
        if (!number(a[1], v) || v < 0 || v > 600) return fail("latency takes seconds from 0 to 600");
        ok = md::setLatency(v);
    } else if (a.size() == 3 && a[0] == "answer") ok = md::setAnswer(a[1], a[2]);
    else if (a.size() == 2 && a[0] == "fail") ok = md::setAnswer(a[1], std::nullopt);
    else if (a.size() == 2 && a[0] == "otherwise") ok = md::setOtherwise(a[1] == "fail" ? std::nullopt : std::optional(a[1]));
    else if (a.size() == 1 && a[0] == "clear") ok = md::clearTable();
    else if (a.size() == 1 && a[0] == "asked") {
        for (auto& q : md::asked()) std::printf("%.3f  \"%s\"\n", q.time, q.prompt.c_str());
        return 0;
    } else return usage();
    return ok ? 0 : fail(md::lastProblem());
}

} // namespace

int main(int argc, char** argv) {
    MainLoop::adoptCurrentThread();
    Args args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::string cmd = args.front();
    args.erase(args.begin());
    // Titles, names and knob values are stored as text: bytes that are not
    // UTF-8 could never be written, so they are refused here.
    for (const auto& a : args)
        if (!intl::isValidUtf8(a)) return fail("\"" + intl::repairUtf8(a) + "\" is not UTF-8 text; nothing was changed");
    auto& server = WindowServer::shared();
    // A damaged state file is moved aside and reported once, here too.
    server.state();

    static const std::map<std::string, std::function<int(Args&)>> table = {
        {"show", cmdShow},
        {"render", cmdRender},
        {"apps", cmdApps},
        {"installed", cmdInstalled},
        {"windows", cmdWindows},
        {"window", cmdWindow},
        {"settings", cmdSettings},
        {"displays", cmdDisplays},
        {"launch", cmdLaunch},
        {"quit", cmdQuit},
        {"relaunch", cmdRelaunch},
        {"add", cmdAdd},
        {"remove", [](Args& a) { return cmdItemOp(a, "remove"); }},
        {"hide", [](Args& a) { return cmdItemOp(a, "hide"); }},
        {"show-item", [](Args& a) { return cmdItemOp(a, "show"); }},
        {"move", cmdMove},
        {"length", cmdLength},
        {"click", cmdClick},
        {"key", cmdKey},
        {"field", simmac::field},
        {"touch", cmdTouch},
        {"click-item", simmac::clickItem},
        {"scroll", simmac::scroll},
        {"drag", cmdDrag},
        {"pointer", cmdPointer},
        {"mouse", cmdMouse},
        {"display", cmdDisplay},
        {"screen", cmdScreen},
        {"notices", cmdNotices},
        {"calendar", simmac::calendarCommand},
        {"location", simmac::locationCommand},
        {"bluetooth", simmac::bluetooth},
        {"notify",
         [](Args& a) {
             if (a.size() != 1) return usage();
             return platform::darwinnotify::post(a[0]) ? 0 : fail("the name could not be posted");
         }},
        {"open", cmdOpen},
        {"dock", simmac::dock},
        {"front", simmac::front},
        {"screenshot", simmac::screenshotCommand},
        {"screenshots", simmac::screenshotsCommand},
        {"mainmenu", simmac::mainMenu},
        {"opened", cmdOpened},
        {"screenshare", cmdScreenshare},
        {"preset", [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().applyPreset(a[0])) : usage(); }},
        {"knob",
         [](Args& a) {
             if (a.size() != 2) return usage();
             auto e = WindowServer::shared().setKnob(a[0], a[1]);
             return e.empty() ? 0 : fail(e);
         }},
        {"knobs",
         [](Args&) {
             std::printf("%s\n", ws::knobsText(WindowServer::shared().state()->knobs).c_str());
             return 0;
         }},
        {"latency",
         [](Args& a) {
             if (a.size() != 2) return usage();
             std::vector<double> list;
             std::string cur;
             std::istringstream in(a[1] == "default" ? "" : a[1]);
             while (std::getline(in, cur, ',')) {
                 double v;
                 if (!number(cur, v)) return fail("latency takes seconds, such as 0.005 or 0.05,0.3");
                 list.push_back(v);
             }
             return outcome(WindowServer::shared().setAxLatency(a[0], list));
         }},
        {"os", [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().setOsVersion(a[0])) : usage(); }},
        {"appearance",
         [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().setAppearance(a[0])) : usage(); }},
        {"agent",
         [](Args& a) { return a.size() == 1 && a[0] == "restart" ? outcome(WindowServer::shared().restartAgent()) : usage(); }},
        {"controlcenter",
         [](Args& a) {
             if (a.size() == 1 && a[0] == "restart") return outcome(WindowServer::shared().restartControlCenter());
             return a.size() == 2 ? simmac::controlCenter(a) : usage();
         }},
        {"menu", simmac::menu},
        {"controls", simmac::controls},
        {"press", simmac::press},
        {"type", simmac::typeText},
        {"prefs", simmac::prefs},
        {"defaults", simmac::defaultsCommand},
        {"incumbent", simmac::incumbentCommand},
        {"internet", simmac::internetCommand},
        {"feedback", simmac::feedbackCommand},
        {"pasteboard", simmac::pasteboardCommand},
        {"codesign", simmac::codesignCommand},
        {"updates", simmac::updatesCommand},
        {"tap",
         [](Args& a) {
             if (a.size() != 3 || a[0] != "disable" || (a[2] != "timeout" && a[2] != "input")) return usage();
             events::disableTapsOf(std::atoi(a[1].c_str()), a[2] == "timeout");
             return 0;
         }},
        {"grant", [](Args& a) { return cmdGrant(a, true); }},
        {"revoke", [](Args& a) { return cmdGrant(a, false); }},
        {"grants", cmdGrants},
        {"prompts", cmdPrompts},
        {"prompt-rule",
         [](Args& a) {
             if (a.size() != 1 || !privacy::setPromptRule(a[0])) return fail("expected none, allow or deny");
             announceGrants(); // the prompts still open are answered by the new rule
             platform::location::announceChange();
             return 0;
         }},
        {"tccutil", cmdTccutil},
        {"responsible",
         [](Args& a) {
             if (a.size() != 2) return usage();
             std::optional<std::string> c;
             if (a[1] != "none") c = a[1];
             return privacy::setResponsibleOverride(std::atoi(a[0].c_str()), c) ? 0 : fail(privacy::lastProblem());
         }},
        {"presses", cmdPresses},
        {"idle", cmdIdle},
        {"power", simmac::power},
        {"wifi", simmac::wifi},
        {"keychain", simmac::keychainCommand},
        {"account", simmac::accountCommand},
        {"browser", simmac::browserCommand},
        {"passkey", simmac::passkeyCommand},
        {"usb", simmac::usb},
        {"sibling",
         [](Args& a) {
             // The maker's other apps, by their short names.
             if (!a.empty() && a[0] == "tarrowin") {
                 a.erase(a.begin());
                 return simmac::tarrowinCommand(a);
             }
             if (a.size() == 3 && a[0] == "sallowmere") return simmac::companionScript({a[1], a[2]});
             static const std::map<std::string, std::string> siblings = {{"sallowmere", "com.zentrova.sallowmere"}};
             const auto it = a.size() == 2 ? siblings.find(a[0]) : siblings.end();
             if (it == siblings.end() || (a[1] != "installed" && a[1] != "missing")) return usage();
             return outcome(WindowServer::shared().setCatalogAppInstalled(it->second, a[1] == "installed"));
         }},
        {"former-product", simmac::formerProduct},
        {"post", simmac::postCommand},
        {"network", simmac::network},
        {"model", cmdModel},
        {"tz", simmac::tz},
        {"computer-name", simmac::computerName},
        {"host", simmac::host},
        {"loginitems", simmac::loginItems},
        {"login", simmac::loginSession},
        {"ombrel", simmac::ombrel},
        {"console", simmac::console},
        {"notice", simmac::notice},
        {"priority", simmac::priority},
        {"reset", simmac::resetCommand},
        {"logout", [](Args&) { return outcome(WindowServer::shared().logout()); }},
    };
    // Places and sizes on the simulated Mac run to +-100000 points: a number
    // beyond is a mistake, refused before anything changes.
    static const std::set<std::string> geometric = {"move", "click", "drag", "mouse", "pointer", "scroll", "display",
                                                    "length", "click-item", "touch"};
    if (geometric.count(cmd))
        for (const auto& arg : args) {
            char* end = nullptr;
            const double v = std::strtod(arg.c_str(), &end);
            if (!arg.empty() && *end == 0 && !(std::fabs(v) <= kMaxPoints))
                return fail(arg + " is out of range: places and sizes run from -100000 to 100000 points; nothing was "
                                  "changed");
        }
    auto it = table.find(cmd);
    if (it == table.end()) {
        if (cmd == "-h" || cmd == "--help" || cmd == "help") {
            usage();
            return 0;
        }
        std::fprintf(stderr, "simmac: no command is called \"%s\"\n", cmd.c_str());
        return usage();
    }
    // A change the state file did not store is no success.
    const std::string problemBefore = server.lastProblem();
    const int rc = it->second(args);
    const std::string problem = server.lastProblem();
    if (rc == 0 && problem != problemBefore && problem.find("not written") != std::string::npos) return fail(problem);
    return rc;
}
