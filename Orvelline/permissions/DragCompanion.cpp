#include "Orvelline/permissions/DragCompanion.hpp"

#include <cstdio>
#include <filesystem>

#include "Orvelline/permissions/DragHelper.hpp"
#include "Orvelline/permissions/PermissionDragHelper.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/WizardWindow.hpp"
#include "platform/ui/Application.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {

const std::set<std::string>& QVDragCompanion::dragCapablePanes() {
    static const std::set<std::string> panes = [] {
        std::set<std::string> s;
        for (const auto& p : QVPermissionDragHelper::Pane::allCases()) s.insert(p.settingsURL());
        return s;
    }();
    return panes;
}

bool QVDragCompanion::isDragCapable(const QVPermission& permission) {
    // The pane it opens may be Input Monitoring in place of Accessibility;
    // both are drag-capable, so the declared pane answers the same.
    return dragCapablePanes().count(permission.settingsURL) > 0;
}

QVDragCompanion::Adapter& QVDragCompanion::shared() {
    static auto* adapter = new Adapter();
    return *adapter;
}

void QVDragCompanion::Adapter::show(const QVWizardProduct& product, const QVWizardBrand& brand,
                                    const QVPermission& permission, Mode mode, Arrival arrival) {
    const auto pane = QVPermissionDragHelper::Pane::fromSettingsURL(permission.openURL());
    if (!pane) return;
    permissionID_ = permission.id;
    lastShownID_ = permission.id;
    QVPermissionDragHelper::Request request;
    request.appName = product.name;
    request.pane = *pane;
    request.mode = mode == Mode::manualAdd ? QVPermissionDragHelper::Mode::add : QVPermissionDragHelper::Mode::notInList;
    request.accent = [brand](bool dark) { return QVResolvedBrand(brand, dark).accentText; };
    request.openSettings = false; // the caller opened System Settings already
    request.onBack = [] {
        platform::ui::Application::shared().activate(true);
        QVPermissionWizard::bringWindowForward();
    };
    if (arrival)
        request.arrival = [arrival](const platform::Rect& tile, const std::optional<platform::Image>& picture) {
            arrival(tile, picture);
        };
    QVPermissionDragHelper::present(std::move(request));
}

void QVDragCompanion::Adapter::hide() {
    permissionID_.reset();
    QVPermissionDragHelper::hide();
}

void QVDragCompanion::Adapter::hide(const std::string& ifFor) {
    if (permissionID_ != ifFor) return;
    hide();
}

void QVDragCompanion::Adapter::confirm(const std::string& ifFor) {
    if (permissionID_ != ifFor) return;
    permissionID_.reset();
    QVPermissionDragHelper::confirmGranted(std::nullopt);
}

bool QVDragCompanion::Adapter::isShowing() const { return QVPermissionDragHelper::isShowing(); }

bool QVDragCompanion::selftest(bool helperPassed) {
    const auto make = [](const std::string& url) {
        return QVPermission("probe", "Probe", "", {}, "", url, [] { return false; });
    };
    std::vector<std::string> failed;
    if (!isDragCapable(make(QVPermissionProbes::Pane::accessibility))) failed.push_back("Accessibility drag-capable");
    if (!isDragCapable(make(QVPermissionProbes::Pane::fullDisk))) failed.push_back("Full Disk Access drag-capable");
    if (isDragCapable(make(QVPermissionProbes::Pane::microphone))) failed.push_back("Microphone decoy");
    if (isDragCapable(make(QVPermissionProbes::Pane::loginItems))) failed.push_back("Login Items decoy");
    if (failed.empty()) {
        std::printf("drag-companion adapter selftest OK (2 capable, 2 decoys)\n");
    } else {
        std::string names;
        for (const auto& f : failed) names += (names.empty() ? "" : "; ") + f;
        std::printf("drag-companion adapter selftest FAILED: %s\n", names.c_str());
    }
    return helperPassed && failed.empty();
}

void QVPermissionWizard::showDragCompanion(const QVPermission& permission, QVDragCompanion::Mode mode,
                                           QVDragCompanion::Arrival arrival) {
    const QVWizardBrand* configured = brand();
    if (!configured) return;
    QVDragCompanion::shared().show(product, *configured, permission, mode, std::move(arrival));
}

std::string QVPermissionWizard::pickerPath(const std::string& bundlePath, const std::optional<std::string>& home) {
    std::string trimmed = bundlePath;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::filesystem::path bundle = std::filesystem::path(trimmed).lexically_normal();
    const std::string name = bundle.stem().string();
    std::string folderText = bundle.parent_path().string();
    while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
    if (folderText == "/Applications") return "Applications > " + name;
    const std::string homeDir = home ? *home : platform::fs::home();
    if (folderText == std::filesystem::path(homeDir + "/Applications").lexically_normal().string())
        return "Applications in your home folder > " + name;
    return std::filesystem::path(folderText).filename().string() + " > " + name;
}

std::optional<std::string> QVPermissionWizard::plusLine(const QVPermission& permission, const std::string& bundlePath) {
    if (!QVDragCompanion::isDragCapable(permission)) return std::nullopt;
    return "Not in the list? Click + under it and choose " + pickerPath(bundlePath) + ".";
}

} // namespace orv
