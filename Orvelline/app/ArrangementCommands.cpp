#include "Orvelline/app/ArrangementCommands.hpp"

#include <cstdio>
#include <ctime>
#include <map>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/defaults/Defaults.hpp"

namespace orv::ArrangementCommands {
namespace {

// "2025-03-04 05:06:07 +0000", as a date prints.
std::string dateText(double seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}

} // namespace

int report() {
    std::map<std::string, std::vector<StoredPosition>> byDomain;
    const auto all = BarPositions::readAll();
    for (const auto& p : all) byDomain[p.domain].push_back(p);
    std::printf("%zu remembered positions across %zu apps  (lower value = further RIGHT)\n", all.size(), byDomain.size());
    for (auto& [domain, list] : byDomain) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
        for (const auto& p : list) std::printf("%10.0f  %-46s %s\n", p.value, p.domain.c_str(), p.name.c_str());
    }
    // A domain whose file did not answer is listed, not silently left out.
    for (const auto& domain : BarPositions::Stalled::all())
        std::printf("%10s  %-46s its preferences did not answer in time; its positions were not read\n",
                    "NOT READ", domain.c_str());
    return 0;
}

int status() {
    std::printf("setting (%s): %s\n", ArrangementKeeper::enabledKey, ArrangementKeeper::isEnabled() ? "ON" : "OFF");
    const auto raw = platform::Defaults::standard().get(ArrangementKeeper::enabledKey);
    std::printf("raw UserDefaults object: %s\n", raw ? ("Optional(" + raw->describe() + ")").c_str() : "nil");
    const auto uuids = DisplayProfiles::currentUUIDs();
    const std::string id = DisplayProfiles::currentID();
    std::printf("display configuration: %s\n", uuids.empty() ? "UNREADABLE" : id.c_str());
    std::printf("panels: %zu\n", uuids.size());
    if (const auto saved = uuids.empty() ? std::nullopt : Arrangement::load(id))
        std::printf("saved: %zu positions across %d apps at %s\n", saved->positions.size(), saved->appCount(),
                    dateText(saved->capturedAt).c_str());
    else
        std::printf("saved: NOTHING for this configuration\n");
    std::string ids;
    for (const auto& s : Arrangement::storedIDs()) ids += (ids.empty() ? "\"" : ", \"") + s + "\"";
    std::printf("stored configurations: [%s]\n", ids.c_str());
    const auto fit = BarFit::live();
    std::printf("bar fit: %s\n", fit.isOverfull() ? fit.sentence().c_str() : "everything the plan keeps is on screen");
    return 0;
}

int save() {
    const auto a = ArrangementKeeper::shared().captureNow(
        {ArrangementKeeper::CaptureTrigger::Kind::person, "saved from the command line"});
    std::printf("%s\n", ArrangementKeeper::shared().note().c_str());
    return a ? 0 : 1;
}

int restore(bool now) {
    const auto r = ArrangementKeeper::shared().restore(now, true);
    // The keeper's note: nothing saved for this setup is said as such.
    std::printf("%s\n", ArrangementKeeper::shared().note().c_str());
    return r.written > 0 ? 0 : 1;
}

// Writes the live plan, as --arrangement-save writes its file; the edit
// reaches the other display setups only from the running app.
int importProfile() {
    const auto plan = ProfileImport::read();
    if (!plan) {
        std::printf("no arrangement from another menu-bar manager was found on this Mac\n");
        return 1;
    }
    if (!plan->save(true)) {
        std::printf("the other menu-bar manager's arrangement was found, but the plan could not be written to %s\n",
                    IconPlan::path().c_str());
        return 1;
    }
    std::printf("imported %zu shown / %zu hidden / %zu always hidden, ordered left to right\n", plan->show.size(),
                plan->hide.size(), plan->alwaysHide.size());
    return 0;
}

} // namespace orv::ArrangementCommands
