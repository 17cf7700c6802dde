#pragma once
// Appearances (light "aqua", dark "darkAqua" and the few others the platform
// names) and the current drawing appearance by which dynamic colours resolve.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Appearance {
public:
    static constexpr std::string_view aquaName = "NSAppearanceNameAqua";
    static constexpr std::string_view darkAquaName = "NSAppearanceNameDarkAqua";
    static constexpr std::string_view vibrantLightName = "NSAppearanceNameVibrantLight";
    static constexpr std::string_view vibrantDarkName = "NSAppearanceNameVibrantDark";
    static constexpr std::string_view highContrastAquaName =
        "NSAppearanceNameAccessibilityHighContrastAqua";
    static constexpr std::string_view highContrastDarkAquaName =
        "NSAppearanceNameAccessibilityHighContrastDarkAqua";

    static Appearance aqua();
    static Appearance darkAqua();
    // Absent for a name the system does not know.
    static std::optional<Appearance> named(std::string_view name);

    const std::string& name() const { return name_; }
    // The first of `names` this appearance matches, absent when none does.
    // Aqua and its high-contrast form match aqua; dark aqua and its
    // high-contrast form match dark aqua; the vibrant ones match neither.
    std::optional<std::string> bestMatch(const std::vector<std::string_view>& names) const;
    // The rule every dynamic colour follows: dark components only when the
    // best match among [aqua, darkAqua] is darkAqua.
    bool isDark() const;

    // The drawing appearance of this thread (what dynamic colours resolve
    // by outside a context); the application's default until a Scope is open.
    static Appearance current();
    // App-wide default (the simulated Mac's or the app's chosen appearance).
    static void setApplicationDefault(const Appearance& a);
    static Appearance applicationDefault();

    // Makes `a` the current drawing appearance of this thread for its life.
    class Scope {
    public:
        explicit Scope(const Appearance& a);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    friend bool operator==(const Appearance& l, const Appearance& r) { return l.name_ == r.name_; }

private:
    explicit Appearance(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

} // namespace platform
