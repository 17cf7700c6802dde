#pragma once
// The product as the permission wizard knows it: its name, slug and the
// texts that say where the wizard can be reopened.
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct QVOwnedBundleFolder {
    enum class Disposition { remove, rename };
    // "remove" or "rename"; anything else gives none.
    static std::optional<Disposition> dispositionFromRaw(const std::string& raw);
    static std::string rawValue(Disposition d);

    std::string path;
    Disposition disposition = Disposition::remove;
    friend bool operator==(const QVOwnedBundleFolder&, const QVOwnedBundleFolder&) = default;
};

struct QVWizardProduct {
    std::string name;
    std::string slug;
    std::optional<std::string> reopenHint;
    std::optional<std::string> summaryLead;
    std::vector<std::string> legacyBundleIdentifiers;
    std::vector<QVOwnedBundleFolder> ownedBundleFolders;

    // Where the person reopens the wizard: the hint, else name + " Settings".
    std::string reopenPlace() const;
    // The running bundle's display name, else its bundle name, else `name`.
    std::string bundleDisplayName() const;
};

// Text trimmed of white space and line breaks at both ends.
std::string wizardTrimmed(const std::string& text);

} // namespace orv
