#include "Orvelline/permissions/WizardProduct.hpp"

#include "platform/host/Host.hpp"

namespace orv {

std::optional<QVOwnedBundleFolder::Disposition> QVOwnedBundleFolder::dispositionFromRaw(const std::string& raw) {
    if (raw == "remove") return Disposition::remove;
    if (raw == "rename") return Disposition::rename;
    return std::nullopt;
}

std::string QVOwnedBundleFolder::rawValue(Disposition d) { return d == Disposition::remove ? "remove" : "rename"; }

std::string QVWizardProduct::reopenPlace() const { return reopenHint ? *reopenHint : name + " Settings"; }

std::string QVWizardProduct::bundleDisplayName() const {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto v = platform::host::infoString(key); v && !v->empty()) return *v;
    return name;
}

std::string wizardTrimmed(const std::string& text) {
    // ASCII white space and line breaks, no-break space, NEL and the
    // Unicode line and paragraph separators.
    static const std::string wide[] = {"\u00A0", "\u0085", "\u2028", "\u2029"};
    const auto ascii = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = text.size();
    for (bool moved = true; moved && b < e;) {
        moved = false;
        if (ascii(text[b])) { ++b; moved = true; continue; }
        for (const auto& w : wide)
            if (e - b >= w.size() && text.compare(b, w.size(), w) == 0) { b += w.size(); moved = true; break; }
    }
    for (bool moved = true; moved && e > b;) {
        moved = false;
        if (ascii(text[e - 1])) { --e; moved = true; continue; }
        for (const auto& w : wide)
            if (e - b >= w.size() && text.compare(e - w.size(), w.size(), w) == 0) { e -= w.size(); moved = true; break; }
    }
    return text.substr(b, e - b);
}

} // namespace orv
