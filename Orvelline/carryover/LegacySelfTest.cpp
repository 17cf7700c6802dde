// The checks of "--legacy-selftest": the rewrite rules with their decoys, the
// plan, and both steps against a scratch support root and scratch domains,
// never the person's own.
#include "Orvelline/carryover/LegacyIdentity.hpp"

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::LegacyIdentity {
namespace {

namespace fs = platform::fs;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

using Check = std::function<void(const std::string&, bool)>;

constexpr const char* kLayoutFixture =
    R"({"order":["app.zentrova.trovanel2#trovanelweather","com.apple.controlcenter#clock"]})";
constexpr const char* kPositionOld = "NSStatusItem Preferred Position trovanel.logo";
constexpr const char* kPositionNew = "NSStatusItem Preferred Position orvelline.logo";

bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

void ruleChecks(const Check& check) {
    check("layout key", modernize("app.zentrova.trovanel2#trovanelclock") == "com.zentrova.orvelline#orvellineclock");
    check("bundle id", modernize("app.zentrova.trovanel2") == "com.zentrova.orvelline");
    check("stage id", modernize("app.zentrova.trovanel2.stage") == "com.zentrova.orvelline.stage");
    check("item name", modernize("trovanel.hide.separator2") == "orvelline.hide.separator2");
    check("position key", modernizeKey(kPositionOld) == kPositionNew);
    check("window frame key", modernizeKey("NSWindow Frame trovanel.bucket") == "NSWindow Frame orvelline.bucket");
    check("camel key", modernizeKey("trovanelDraggedKeys") == "orvellineDraggedKeys");
    check("wizard key",
          modernizeKey("QVPermissionWizard.skipped.trovanel") == "QVPermissionWizard.skipped.orvelline");
    for (const auto& [label, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"decoy: 2026-08-02 id untouched", "app.zentrova.trovanel"},
             {"decoy: old-id plan entry untouched", "app.zentrova.trovanel-trovanel.clock"},
             {"decoy: probe id untouched", "app.zentrova.trovanel3"},
             {"decoy: support path untouched", "Application Support/Trovanel/rules.json"}})
        check(label, modernize(text) == text);
    const std::string foreign = "NSStatusItem Preferred Position com.apple.menuextra.airplay";
    check("decoy: foreign key untouched", modernizeKey(foreign) == foreign);
    check("decoy: canon key untouched", modernize("trovanel") == "trovanel");

    const Value dict = ValueDict{{"trovanel.clock", 157}, {"trovanel.logo", 645}};
    check("dict keys", modernizeAny(dict) == Value(ValueDict{{"orvelline.clock", 157}, {"orvelline.logo", 645}}));
    const Value array = ValueArray{"trovanel.battery", "com.other.app"};
    check("array values", modernizeAny(array) == Value(ValueArray{"orvelline.battery", "com.other.app"}));
    const Value data = Value::data(R"({"k":"app.zentrova.trovanel2#trovanellogo"})");
    check("json data value", contains(modernizeAny(data).asData(), "com.zentrova.orvelline#orvellinelogo"));

    const ValueDict planned = plan({{"trovanelDraggedKeys", ValueArray{"trovanel.clock"}},
                                    {"clockEnabled", true},
                                    {"weatherEnabled", false}},
                                   {{"weatherEnabled", true}});
    const auto entry = [&](const std::string& key) {
        const auto it = planned.find(key);
        return it == planned.end() ? std::optional<Value>() : std::optional<Value>(it->second);
    };
    check("plan renames and translates", entry("orvellineDraggedKeys") == Value(ValueArray{"orvelline.clock"}));
    check("plan carries plain keys", entry("clockEnabled") == Value(true));
    check("plan: the pre-move value wins over a pre-launch one", entry("weatherEnabled") == Value(false));
    const ValueDict only = plan({{"clockEnabled", true}}, {{"onlyNew", 1}});
    check("plan: a key only the new domain holds is not written", !only.count("onlyNew") && only.size() == 1);
}

// Checks 22 to 28, inside `root`.
void folderChecks(const Check& check, const std::string& root) {
    const std::string previous = root + "/" + previousSupportName;
    const std::string current = root + "/" + currentSupportName;
    bool ready = fs::makePrivateDir(previous + "/_backup-x");
    ready = fs::writeAtomic(previous + "/layout.json", kLayoutFixture).ok && ready;
    ready = fs::writeAtomic(previous + "/_backup-x/layout.json", kLayoutFixture).ok && ready;
    ready = fs::writeAtomic(previous + "/events.log", "trovanel.logo moved\n").ok && ready;
    check("before carry-over the old folder is read", ready && supportDir() == previous);

    const auto line = migrateFolder();
    const auto layout = fs::readFile(current + "/layout.json");
    check("folder copied and translated", contains(layout, "com.zentrova.orvelline#orvellineweather") &&
                                              contains(layout, "com.apple.controlcenter#clock"));
    check("old folder untouched", fs::readFile(previous + "/layout.json") == std::optional<std::string>(kLayoutFixture));
    check("history keeps its text",
          fs::readFile(current + "/_backup-x/layout.json") == std::optional<std::string>(kLayoutFixture) &&
              contains(fs::readFile(current + "/events.log"), "trovanel.logo"));
    check("after carry-over the new folder is read", supportDir() == current && contains(line, "copied"));
    check("second run is a no-op", !migrateFolder());

    const std::string kept = R"({"order":["kept"]})";
    fs::removeFile(current + "/" + folderMarker);
    const bool wrote = fs::writeAtomic(current + "/layout.json", kept).ok;
    (void)migrateFolder();
    check("existing new file never overwritten", wrote && fs::readFile(current + "/layout.json") == kept);
}

// Checks 29 to 32, between two scratch domains of this run.
void preferencesChecks(const Check& check) {
    ScratchSuite old("com.zentrova.orvelline.legacy-selftest.old");
    ScratchSuite now("com.zentrova.orvelline.legacy-selftest.new");
    if (!old.defaults() || !now.defaults()) {
        check("scratch defaults suite opens", false);
        return;
    }
    platform::Defaults& from = *old.defaults();
    platform::Defaults& to = *now.defaults();
    from.set(kPositionOld, Value(645));
    from.set("clockEnabled", Value(true));
    to.set(kPositionNew, Value(5));
    to.set("onlyInNew", Value("keep"));
    from.synchronize();
    to.synchronize();

    const std::string line = migratePreferences(to, old.name(), now.name());
    check("a key only the new domain holds survives", to.getString("onlyInNew") == std::optional<std::string>("keep"));
    check("prefs carried with the renamed key, over the pre-launch seat",
          to.getInteger(kPositionNew) == 645 && to.getBool("clockEnabled") == true &&
              to.getBool(markerKey) == true && line.find("copied 2") != std::string::npos);
    to.set(kPositionNew, Value(1));
    const std::string again = migratePreferences(to, old.name(), now.name());
    check("marker makes a second run a no-op",
          again == "preferences: already migrated" && to.getInteger(kPositionNew) == 1);
}

} // namespace

void selfTest(const Check& check) {
    ruleChecks(check);

    // A private folder of this run: a name anyone could guess in a shared
    // folder could be planted beforehand.
    std::string why;
    const auto scratch = fs::makeScratchDir("orvelline-legacy-selftest-", &why);
    if (scratch) {
        const std::string root = *scratch + "/Application Support";
        const std::optional<std::string> before = setSupportRoot(root);
        folderChecks(check, root);
        setSupportRoot(before);
        fs::removeTree(*scratch);
    } else {
        check("a private scratch folder for the folder checks could be made (" + why + ")", false);
    }

    preferencesChecks(check);
    check("a self-test is never the running app", !isTheRunningApp());
}

} // namespace orv::LegacyIdentity
