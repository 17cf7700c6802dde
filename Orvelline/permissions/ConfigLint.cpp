#include "Orvelline/permissions/ConfigLint.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "Orvelline/census/ItemText.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

std::string trimmedText(const std::string& text) { return ItemText::trimmed(text); }

bool blank(const std::string& text) { return trimmedText(text).empty(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The URL's scheme: the text before the first ":" when it is a valid scheme.
std::optional<std::string> schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    const std::string scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
    for (char ch : scheme) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return scheme;
}

} // namespace

std::string QVPermissionLintFinding::description() const { return "[" + permissionID + "] " + rule + ": " + detail; }

namespace QVPermissionConfigLint {

const std::vector<std::string>& vagueBoundaryTells() {
    static const auto* tells = new std::vector<std::string>{
        "we take your privacy seriously", "industry-standard", "bank-level", "your privacy matters",
        "we value your privacy", "secure and private", "we respect your privacy"};
    return *tells;
}

std::vector<QVPermissionLintFinding> check(const std::vector<QVPermissionConfig>& configs,
                                           const ImageResolver& resolveImage) {
    std::vector<QVPermissionLintFinding> findings;
    std::set<std::string> seen;
    for (const auto& s : configs) {
        auto find = [&](const char* rule, std::string detail) { findings.push_back({s.id, rule, std::move(detail)}); };
        if (!seen.insert(s.id).second) find("duplicate-id", "two permissions share the id '" + s.id + "'");
        if (s.bullets.size() != 3)
            find("three-bullets", "needs exactly 3 concrete bullets, has " + std::to_string(s.bullets.size()) +
                                      ". One benefit line is not enough; three specifics is what converts.");
        if (std::any_of(s.bullets.begin(), s.bullets.end(), blank)) find("three-bullets", "a bullet is blank");
        if (!blank(s.boundary)) {
            const std::string lower = platform::intl::lower(trimmedText(s.boundary));
            if (!contains(lower, "never") && !contains(lower, "only") && !contains(lower, "does not") &&
                !contains(lower, "no "))
                find("privacy-boundary", "boundary does not state a limit. A boundary names what is NOT done "
                                         "('only…, never…'), it does not describe the feature.");
            const auto& tells = vagueBoundaryTells();
            if (std::any_of(tells.begin(), tells.end(), [&](const std::string& t) { return contains(lower, t); }))
                find("privacy-boundary",
                     "boundary is marketing, not a checkable commitment: '" + trimmedText(s.boundary) + "'");
        } else {
            find("privacy-boundary",
                 "no boundary sentence. This is the highest-value element in the flow: say what the app will NOT do.");
        }
        if (blank(s.benefit)) find("benefit", "no one-line benefit tied to the outcome");
        if (s.isOptional && (!s.costOfSkipping || blank(*s.costOfSkipping)))
            find("cost-of-skipping", "optional permission does not say what declining costs. A flow that lets "
                                     "someone say no, and says what no costs, earns trust.");
        if (schemeOf(s.settingsURL) != "x-apple.systempreferences")
            find("deep-link", "settingsURL is not an x-apple.systempreferences: pane link ('" + s.settingsURL +
                                  "'). 'Open Settings and find it' is the failure this replaces.");
        if (s.requiresManualDrag && s.rowsToTick.empty())
            find("rows-to-tick", "a drag-in permission must name the exact row(s) to add, or the animation "
                                 "teaches a gesture with no target.");
        if (s.dialogImageName) {
            const std::string& name = *s.dialogImageName;
            if (blank(name)) {
                find("dialog-image", "dialogImageName is set but empty.");
            } else if (!(resolveImage(name, true) && resolveImage(name, false))) {
                find("dialog-image", "dialogImageName '" + name +
                                         "' does not resolve for both themes in this bundle, so the wizard will "
                                         "silently show no dialog picture in at least one appearance. Ship '" +
                                         name + "-dark' and '" + name + "-light', or a single '" + name +
                                         "' that suits both.");
            }
        }
    }
    return findings;
}

std::vector<QVPermissionLintFinding> check(const std::vector<QVPermission>& permissions) {
    std::vector<QVPermissionConfig> configs;
    for (const auto& p : permissions) configs.emplace_back(p);
    return check(configs, [](const std::string& name, bool dark) {
        return QVPermission::resolveDialogImage(name, dark).has_value();
    });
}

bool selftest() {
    bool ok = true;
    auto fail = [&](const std::string& line) {
        std::fputs(("SELFTEST FAIL: " + line + "\n").c_str(), stderr);
        ok = false;
    };
    auto findsNothing = [](const std::string&, bool) { return false; };
    auto text = [](const std::vector<QVPermissionLintFinding>& findings) {
        std::string out = "[";
        for (size_t i = 0; i < findings.size(); ++i) out += (i ? ", " : "") + findings[i].description();
        return out + "]";
    };

    const QVPermissionConfig control("control.screen", "Screen Recording",
                                     "So it can see the window you are pointing at.",
                                     {"Read the frontmost window", "Capture a region you select",
                                      "Skip anything you have not opened"},
                                     "Only captures when you actively use these features, never in the background.",
                                     QVPermissionProbes::Pane::screenRecording);
    if (const auto found = check({control}, findsNothing); !found.empty())
        fail("control produced findings: " + text(found));

    const QVPermissionConfig decoy("decoy.screen", "Screen Recording", "So it can see your screen.",
                                   {"It works better"}, "We take your privacy seriously.",
                                   "https://support.zentrova.com/screen-recording", true, std::nullopt, {}, false,
                                   std::string("qv-permission-wizard-decoy-not-a-real-resource"));
    const auto caught = check({decoy}, findsNothing);
    for (const char* rule : {"three-bullets", "privacy-boundary", "deep-link", "cost-of-skipping", "dialog-image"})
        if (std::none_of(caught.begin(), caught.end(), [&](const auto& f) { return f.rule == rule; }))
            fail(std::string("decoy was not caught by rule '") + rule + "'");

    if (!check(std::vector<QVPermissionConfig>{}, findsNothing).empty())
        fail("an empty list of configurations produced findings");

    std::puts(ok ? "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)"
                 : "permission-lint selftest FAILED");
    std::fflush(stdout);
    return ok;
}

} // namespace QVPermissionConfigLint

} // namespace orv
