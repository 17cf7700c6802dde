// The layout-sync self test's runner and its first groups: the verb's seat
// words, the plan merge, adoption, the layout-file resolver and the account
// gate of a command-line run.
#include "Orvelline/layoutsync/LayoutSelfTest.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <set>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/layoutsync/LayoutSelfTestFixtures.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutVerb.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::LayoutSync {

namespace SelfTestFixtures {

void seatWordsAndMerge(CheckList& c) {
    c.check("seat words name the three rows", seatSide("main") == PlanSide::keep && seatSide("MAIN") == PlanSide::keep &&
                                                  seatSide("Row1") == PlanSide::hide &&
                                                  seatSide("row2") == PlanSide::alwaysHide);
    c.check("negative control: an unknown word names no row", !seatSide("sideways"));

    const PlacedItem sallowmere("com.example.sallowmere", "Sallowmere", "Sallowmere status");
    c.check("an icon answers to its app name in any case, and to its bundle id",
            seatMatches(sallowmere, "sallowmere") && seatMatches(sallowmere, "SALLOWMERE") &&
                seatMatches(sallowmere, "com.example.sallowmere"));
    c.check("negative control: a part of a name is not a match", !seatMatches(sallowmere, "Sal"));

    // The other Mac's plan merged into this Mac's.
    const IconPlan incoming = plan({"wifi", "clock", "chrome"}, {"zoom", "drovik"}, {"sallowmere"});
    const IconPlan local = plan({"wifi", "zoom", "fantastical", "clock"}, {"vantaloo"});
    const IconPlan merged = merge(incoming, local);
    c.check("the incoming side wins: zoom moves to the second row",
            has(merged.hide, "zoom") && !has(merged.show, "zoom"));
    c.check("the incoming order is kept",
            only(merged.show, incoming.show) == Order{"wifi", "clock", "chrome"});
    c.check("a Quarley-only icon keeps its side (fantastical on the Main Stage)", has(merged.show, "fantastical"));
    const auto wifi = std::find(merged.show.begin(), merged.show.end(), "wifi");
    c.check("and sits after the neighbor it followed (wifi, not zoom which left)",
            wifi != merged.show.end() && wifi + 1 != merged.show.end() && *(wifi + 1) == "fantastical");
    c.check("a Quarley-only hidden icon stays hidden (vantaloo)", has(merged.hide, "vantaloo"));
    Order all = merged.show;
    all.insert(all.end(), merged.hide.begin(), merged.hide.end());
    all.insert(all.end(), merged.alwaysHide.begin(), merged.alwaysHide.end());
    c.check("nothing is duplicated", std::set<std::string>(all.begin(), all.end()).size() == all.size() &&
                                         all.size() == 8);
    c.check("merging a plan into itself is a no-op", merge(local, local) == local);
    c.check("decoy: a plain replace loses this Mac's own icons (the fixture can see it)",
            !has(incoming.show, "fantastical") && !has(incoming.hide, "vantaloo"));
}

void adoptionAndResolver(CheckList& c) {
    const AccountLayout theirs = stamped(plan({"wifi"}, {"drovik"}), 2000, theQuarley, "the Quarley");
    c.check("a newer edit from another Mac is adopted", shouldAdopt(theirs, theAir, 0));
    c.check("an edit already taken is not adopted again", !shouldAdopt(theirs, theAir, 2000));
    c.check("a Mac never adopts its own edit", !shouldAdopt(stamped(theirs.plan, 2000, theAir, "the Air"), theAir, 0));
    c.check("an unstamped layout never propagates", !shouldAdopt(stamped(theirs.plan, 0, theQuarley, "the Quarley"), theAir, 0));
    c.check("an empty plan never propagates", !shouldAdopt(stamped(IconPlan{}, 2000, theQuarley, "the Quarley"), theAir, 0));
    c.check("nothing published: nothing adopted", !shouldAdopt(std::nullopt, theAir, 0));

    const std::string older = layoutBytes(stamped(plan({"wifi"}), 1000, theAir, "the Air")).value_or("");
    const std::string newer = layoutBytes(stamped(plan({"clock"}), 2000, theQuarley, "the Quarley")).value_or("");
    c.check("resolver: a newer incoming edit is written", resolve(older, newer) == newer);
    c.check("resolver: an older incoming copy leaves a newer local edit alone (offline edit survives a pull)",
            !resolve(newer, older));
    c.check("resolver: a tie writes nothing", !resolve(older, older));
    c.check("resolver: no local file takes the incoming one", resolve(std::nullopt, newer) == newer);
    c.check("resolver: garbage from the wire is refused", !resolve(older, "{"));
}

void accountGate(CheckList& c, const SelfTestVault& vault) {
    const bool tokenless = !(vault.hasSyncToken && vault.hasSyncToken());
    c.check("a CLI path cannot publish (the account gate is shut)", !AccountGate::isOpen && tokenless);

    // Reads the live file twice around an edit; writes nothing itself.
    const auto before = platform::fs::readFile(path());
    noteEdit(plan({"com.example.drovik"}), platform::Clock::wall(), std::nullopt, false, {});
    // Anything the edit queued has run before the second read: layout
    // sync's queue first, then the vault's.
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    onVaultQueue([ran] { ran->set_value(); });
    const bool drained = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (vault.drain) vault.drain();
    c.check("and noteEdit on a CLI path writes nothing", drained && platform::fs::readFile(path()) == before);
}

} // namespace SelfTestFixtures

int selfTest(const std::function<void(const std::string&)>& out, const SelfTestVault& vault,
             const std::string& preOrder) {
    using namespace SelfTestFixtures;
    CheckList c(out, "  ");
    seatWordsAndMerge(c);
    adoptionAndResolver(c);
    accountGate(c, vault);
    orderPlanning(c);
    keysAndParking(c);
    namedLayouts(c);
    seatsAndButton(c);
    identityAndGates(c, vault);
    recordsAndEncoding(c, preOrder);
    out(c.failures() == 0 ? std::string("layout sync selftest: all checks passed")
                          : "layout sync selftest: " + std::to_string(c.failures()) + " FAILED");
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::LayoutSync
