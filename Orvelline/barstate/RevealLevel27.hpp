#pragma once
// What the curtain shows, as the macOS 27 concealment sees it.
namespace orv {

enum class RevealLevel27 { allHidden, rowOneShown, allShown };

// The case name used in log lines: "allHidden", "rowOneShown", "allShown".
inline const char* caseName(RevealLevel27 level) {
    switch (level) {
    case RevealLevel27::allHidden: return "allHidden";
    case RevealLevel27::rowOneShown: return "rowOneShown";
    case RevealLevel27::allShown: return "allShown";
    }
    return "allHidden";
}

} // namespace orv
