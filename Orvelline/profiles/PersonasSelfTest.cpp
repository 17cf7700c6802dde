#include "Orvelline/profiles/PersonasSelfTest.hpp"

#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/ClustersSelfTest.hpp"
#include "Orvelline/profiles/PersonaCopy.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace orv::PersonasSelfTest {

namespace {

using Personas::Stamp;

std::vector<std::string> bundles(const std::vector<BarEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.bundle);
    return out;
}

// The stamp through a file of a private scratch folder and back.
bool roundTrips(const Stamp& s) {
    const auto dir = platform::fs::makeScratchDir("orvelline-persona-selftest-");
    if (!dir) return false;
    const std::string path = *dir + "/orvelline-persona-selftest-" + std::to_string(platform::host::pid()) + ".json";
    const auto bytes = Personas::encode(s);
    bool same = false;
    if (bytes && platform::fs::writeAtomic(path, *bytes).ok && platform::fs::exists(path))
        if (const auto text = platform::fs::readFile(path)) same = Personas::decodeStamp(*text) == s;
    (void)platform::fs::removeTree(*dir);
    return same;
}

} // namespace

int run() { return run(CheckList::standardOutput()); }

int run(const CheckList::Output& out) {
    CheckList c(out, "  ");
    const Persona& glance = Persona::atAGlance();
    const Persona& essentials = Persona::essentials();
    const Stamp s{"glance", "At a glance", Persona::version, false, {"a", "b"}, 1.0, std::nullopt};
    Stamp older = s;
    older.version = Persona::version - 1;
    Stamp olderByHand = older;
    olderByHand.handEdited = true;

    c.check("a setup never arranged is arranged", Personas::needsArranging(std::nullopt, glance, false));
    c.check("a setup arranged under this persona and version is left alone (hand drags stay)",
            !Personas::needsArranging(s, glance, false));
    c.check("the laptop screen of the same setup id is arranged again for the laptop",
            Personas::needsArranging(s, glance, true));
    c.check("an older version of the persona arranges once more", Personas::needsArranging(older, glance, false));
    c.check("a newer version never undoes a hand: a dragged setup keeps its order",
            !Personas::needsArranging(olderByHand, glance, false));
    c.check("and Settings says an update is waiting", Personas::updateWaiting(olderByHand, glance));
    c.check("negative control: a dragged setup still re-arranges for another persona",
            Personas::needsArranging(olderByHand, essentials, false));
    c.check("another persona arranges", Personas::needsArranging(s, essentials, false));
    c.check("negative control: Keep my own order never arranges", !Persona::ownOrder().automatic);

    c.check("the model's one word is read", ClusterGuesses::parse("Connection.") == BarCluster::connection);
    c.check("a sentence around the word is read", ClusterGuesses::parse("I would say: tools") == BarCluster::tools);
    c.check("negative control: an answer naming no cluster is nothing", !ClusterGuesses::parse("network stuff"));

    std::vector<BarEntry> bar = ClustersSelfTest::measured();
    bar.push_back({"x", "com.example.x", "", "X", "X", 20, false});
    bar.push_back({"x#1", "com.example.x", "", "X", "X", 20, false});
    c.check("only apps the catalog does not know go to the model, once per app",
            bundles(ClusterGuesses::unsorted(bar, {})) == std::vector<std::string>{"com.example.x"});
    c.check("negative control: an app already sorted is not asked again",
            ClusterGuesses::unsorted({bar.back()}, {{"com.example.x", BarCluster::tools}}).empty());

    const PlacedItem copied(ClusterCatalog::orvelline, "Orvelline", "11:23AM Oct 16", "orvelline.clock", 100);
    c.check("a Orvelline icon read by a copy running under another id is still Orvelline's",
            Personas::isOrvelline(copied) && Personas::displayName(copied, 1) == "Orvelline clock");
    const PlacedItem wifi(ClusterCatalog::controlCenter, "Control Center", "Wi\u2011Fi, connected, 3 bars",
                          "com.apple.menuextra.wifi");
    c.check("Control Center's Wi-Fi is named Wi-Fi, without its live state",
            Personas::displayName(wifi, 6) == "Wi\u2011Fi");
    const PlacedItem meeting("com.example.meetings", "Meetings", "Anna Berg, Tom Lee at 14:30");
    c.check("negative control: a one-icon app keeps its app name, not its live text",
            Personas::displayName(meeting, 1) == "Meetings");

    const std::string b = "com.example.notes";
    const std::vector<std::string> alwaysHide = {b + "-Item-0", "com.example-Item-0"};
    c.check("an app the person keeps always hidden is read from the plan's own ids",
            Personas::keptByID(b, 1, alwaysHide));
    c.check("negative control: one app's id never claims another whose id it begins with",
            !Personas::keptByID("com.exam", 1, alwaysHide));

    c.check("counts read as words to nine and digits from 10, singular at one",
            PersonaCopy::count(1, "icon") == "one icon" && PersonaCopy::count(9, "icon") == "nine icons" &&
                PersonaCopy::count(24, "icon") == "24 icons" && PersonaCopy::idleWait(60) == "a minute" &&
                PersonaCopy::idleWait(120) == "two minutes");
    c.check("a stamp round-trips through disk", roundTrips(s));
    c.check("negative control: an empty setup id has no stamp", !Personas::stamp(""));

    out(c.failures() == 0 ? std::string("personas self-test: all passed")
                          : "personas self-test: " + std::to_string(c.failures()) + " FAILED");
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::PersonasSelfTest
