#include "Orvelline/permissions/Permission.hpp"

#include "Orvelline/census/Census.hpp"
#include "platform/graphics/AppImages.hpp"
#include "platform/intl/Regex.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

namespace QVPermissionProbes {

std::string accessibilityPaneName() {
    return platform::ws::WindowServer::shared().osMajor() < 27 ? "Accessibility" : "Device Control and Data Access";
}

bool listenEventDenied() {
    return platform::privacy::access(platform::privacy::Service::ListenEvent) == platform::privacy::Access::Denied;
}

std::string paneFor(const std::string& url, bool listenDenied, bool accessibilityOn) {
    if (url == Pane::accessibility && listenDenied && accessibilityOn) return Pane::inputMonitoring;
    return url;
}

} // namespace QVPermissionProbes

namespace {

std::optional<std::string> paneWordOf(const std::optional<std::string>& text, const std::string& pane,
                                      const std::string& name) {
    if (!text) return std::nullopt;
    return QVPermission::paneWord(*text, pane, name);
}

} // namespace

std::string QVPermission::paneWord(const std::string& text, const std::string& pane, const std::string& name) {
    if (pane != QVPermissionProbes::Pane::accessibility || name == "Accessibility") return text;
    std::string out;
    size_t from = 0;
    for (const auto& m : platform::intl::regexAll(text, "\\bAccessibility\\b")) {
        out.append(text, from, m.whole.begin - from);
        out += name;
        from = m.whole.end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string QVPermission::paneWord(const std::string& text, const std::string& pane) {
    return paneWord(text, pane, QVPermissionProbes::accessibilityPaneName());
}

QVPermission::QVPermission(std::string id_, std::string title_, std::string benefit_,
                           std::vector<std::string> bullets_, std::string boundary_, std::string settingsURL_,
                           Probe probe_, Probe checkboxProbe_, Request request_, bool isOptional_,
                           std::optional<std::string> costOfSkipping_, std::vector<std::string> rowsToTick_,
                           std::optional<std::string> rowNote_, bool rowsAreAllRequired_,
                           std::optional<std::string> dialogImageName_, Hero hero_, bool requiresManualDrag_,
                           bool restartsOnStaleGrant_)
    : id(std::move(id_)), settingsURL(std::move(settingsURL_)), probe(std::move(probe_)),
      checkboxProbe(std::move(checkboxProbe_)), request(std::move(request_)), isOptional(isOptional_),
      rowsToTick(std::move(rowsToTick_)), dialogImageName(std::move(dialogImageName_)), hero(std::move(hero_)),
      requiresManualDrag(requiresManualDrag_), rowsAreAllRequired(rowsAreAllRequired_),
      restartsOnStaleGrant(restartsOnStaleGrant_) {
    // One reading of the OS version for every text of this value.
    const std::string name = QVPermissionProbes::accessibilityPaneName();
    title = paneWord(title_, settingsURL, name);
    benefit = paneWord(benefit_, settingsURL, name);
    for (const auto& b : bullets_) bullets.push_back(paneWord(b, settingsURL, name));
    boundary = paneWord(boundary_, settingsURL, name);
    costOfSkipping = paneWordOf(costOfSkipping_, settingsURL, name);
    rowNote = paneWordOf(rowNote_, settingsURL, name);
}

QVPermission QVPermission::replacingProbe(Probe replacement) const {
    return QVPermission(id, title, benefit, bullets, boundary, settingsURL, std::move(replacement), checkboxProbe,
                        request, isOptional, costOfSkipping, rowsToTick, rowNote, rowsAreAllRequired,
                        dialogImageName, hero, requiresManualDrag, restartsOnStaleGrant);
}

bool QVPermission::routesToInputMonitoring() const {
    return settingsURL == QVPermissionProbes::Pane::accessibility && QVPermissionProbes::listenEventDenied() &&
           QVPermissionProbes::accessibility();
}

std::string QVPermission::openURL() const {
    return routesToInputMonitoring() ? QVPermissionProbes::Pane::inputMonitoring : settingsURL;
}

std::string QVPermission::paneTitle() const {
    if (routesToInputMonitoring()) return "Input Monitoring";
    if (settingsURL == QVPermissionProbes::Pane::accessibility) return QVPermissionProbes::accessibilityPaneName();
    return title;
}

namespace {

template <typename Lookup>
std::optional<platform::Image> resolveDialogImageWith(const std::string& name, bool dark, Lookup lookup) {
    if (auto themed = lookup(name + (dark ? "-dark" : "-light"))) return themed;
    return lookup(name);
}

} // namespace

std::optional<platform::Image> QVPermission::resolveDialogImage(const std::string& name, bool dark) {
    return resolveDialogImageWith(name, dark, [](const std::string& n) { return platform::appImage(n); });
}

std::optional<platform::Image> QVPermission::resolveDialogImage(const std::string& name, bool dark,
                                                                const std::string& bundlePath) {
    return resolveDialogImageWith(name, dark,
                                  [&](const std::string& n) { return platform::appImageIn(bundlePath, n); });
}

QVPermissionConfig::QVPermissionConfig(std::string id_, std::string title_, std::string benefit_,
                                       std::vector<std::string> bullets_, std::string boundary_,
                                       std::string settingsURL_, bool isOptional_,
                                       std::optional<std::string> costOfSkipping_, std::vector<std::string> rowsToTick_,
                                       bool requiresManualDrag_, std::optional<std::string> dialogImageName_,
                                       std::function<bool()> probe_)
    : id(std::move(id_)), title(std::move(title_)), benefit(std::move(benefit_)), bullets(std::move(bullets_)),
      boundary(std::move(boundary_)), settingsURL(std::move(settingsURL_)), isOptional(isOptional_),
      costOfSkipping(std::move(costOfSkipping_)), rowsToTick(std::move(rowsToTick_)),
      requiresManualDrag(requiresManualDrag_), dialogImageName(std::move(dialogImageName_)),
      probe(std::move(probe_)) {}

QVPermissionConfig::QVPermissionConfig(const QVPermission& p)
    : id(p.id), title(p.title), benefit(p.benefit), bullets(p.bullets), boundary(p.boundary),
      settingsURL(p.settingsURL), isOptional(p.isOptional), costOfSkipping(p.costOfSkipping),
      rowsToTick(p.rowsToTick), requiresManualDrag(p.requiresManualDrag), dialogImageName(p.dialogImageName) {}

} // namespace orv
