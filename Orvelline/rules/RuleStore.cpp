#include "Orvelline/rules/RuleStore.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/rules/RuleCoding.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RuleStore {

std::optional<std::string> testPath;

std::string path() { return testPath ? *testPath : platform::fs::join(SUPPORT_DIR, "rules.json"); }

std::optional<std::vector<Rule>> loadChecked(std::string* problem) {
    platform::assertMain();
    std::optional<std::vector<Rule>> rules;
    StoredFile::Options options;
    options.setAsideDamaged = false; // never moved, copied or rewritten
    options.maxBytes = kMaxBytes;
    const auto loaded = StoredFile::load(
        path(),
        [&](const std::string& bytes, std::string& why) {
            rules = RuleCoding::decodeList(bytes, &why);
            return rules.has_value();
        },
        options);
    if (loaded.missing()) return std::vector<Rule>{};
    if (!loaded.ok()) {
        if (problem) *problem = loaded.problem;
        return std::nullopt;
    }
    return rules;
}

bool save(const std::vector<Rule>& rules, StoredFile::Failed failed) {
    platform::assertMain();
    const auto bytes = RuleCoding::encode(rules);
    if (!bytes) return false;
    // A click in the Rules pane never waits on the disk; the cap is the
    // reader's, so a list it would refuse is never written. A self test's
    // scratch file is written at once: it reads back what the disk has.
    const bool handed = !testPath && StoredFile::onAppMainThread()
                            ? StoredFile::saveSoon(path(), *bytes, kMaxBytes, std::move(failed))
                            : StoredFile::save(path(), *bytes, kMaxBytes);
    if (!handed) return false;
    if (!testPath && onSaved) onSaved();
    return true;
}

} // namespace orv::RuleStore
