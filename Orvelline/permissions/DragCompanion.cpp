#include "Orvelline/permissions/DragCompanion.hpp"

#include <filesystem>

#include "Orvelline/permissions/PermissionDragHelper.hpp"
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
