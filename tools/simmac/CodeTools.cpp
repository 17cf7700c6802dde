#include "tools/simmac/CodeTools.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/signing/Zip.hpp"

namespace simmac_tool {

namespace {

using Args = std::vector<std::string>;
namespace sg = platform::signing;

bool has(const Args& a, const char* flag) { return std::find(a.begin(), a.end(), flag) != a.end(); }

int usage(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return 64;
}

// The requirement given with -R=<text> or -R <text>, when there is one.
std::optional<std::string> requirementArgument(const Args& a) {
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i].rfind("-R=", 0) == 0) return a[i].substr(3);
        if (a[i] == "-R") return a[i + 1];
    }
    return std::nullopt;
}

// The team of the one requirement form the simulated Mac checks: the
// maker's certificate leaf under Apple's anchor.
std::optional<std::string> requiredTeam(const std::string& requirement) {
    const std::string head = "anchor apple generic and certificate leaf[subject.OU] = \"";
    if (requirement.rfind(head, 0) != 0 || requirement.size() != head.size() + 11 || requirement.back() != '"')
        return std::nullopt;
    return requirement.substr(head.size(), 10);
}

} // namespace

int codesign(const Args& a) {
    if (a.empty() || a.back().empty() || a.back()[0] == '-')
        return usage("usage: codesign --verify [--deep] [--strict] <path> | -dv [--verbose=2] <path> | "
                     "--force [--deep] --sign - <path>");
    const std::string path = a.back();
    if (const auto requirement = requirementArgument(a); requirement && (has(a, "--verify") || has(a, "-v"))) {
        const auto team = requiredTeam(*requirement);
        if (!team) {
            std::fprintf(stderr, "%s: invalid requirement (the simulated Mac checks only the maker's team form)\n",
                         requirement->c_str());
            return 3;
        }
        const sg::Verdict v = sg::verify(path);
        if (v.valid && v.authoritySigned && v.team == *team) return 0;
        std::fprintf(stderr, "%s: %s\ntest-requirement: code failed to satisfy specified code requirement(s)\n",
                     path.c_str(), v.valid ? "valid on disk" : v.reason.c_str());
        return 1;
    }
    if (has(a, "--verify") || has(a, "-v")) {
        const sg::Verdict v = sg::verify(path);
        if (v.valid) return 0;
        std::fprintf(stderr, "%s: %s\n", path.c_str(), v.reason.c_str());
        return 1;
    }
    if (has(a, "-dv") || (has(a, "-d") && has(a, "-v"))) {
        const sg::Verdict v = sg::verify(path);
        if (!v.valid && v.reason == "code object is not signed at all") {
            std::fprintf(stderr, "%s: code object is not signed at all\n", path.c_str());
            return 1;
        }
        const auto exe = platform::host::bundleExecutable(path);
        std::fprintf(stderr, "Executable=%s\nIdentifier=%s\nFormat=app bundle\nTeamIdentifier=%s\n",
                     exe ? exe.value->c_str() : path.c_str(), v.identifier.c_str(),
                     v.valid && v.team ? v.team->c_str() : "not set");
        return 0;
    }
    if (has(a, "--sign") || has(a, "-s")) {
        auto it = std::find(a.begin(), a.end(), has(a, "--sign") ? "--sign" : "-s");
        if (it + 1 == a.end() || *(it + 1) != "-") {
            std::fprintf(stderr, "error: The specified item could not be found in the keychain.\n");
            return 1;
        }
        sg::SignOptions o;
        o.adHoc = true;
        std::string error;
        if (!sg::sign(path, o, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    return usage("codesign: the simulated Mac answers --verify, -dv and --sign -");
}

int spctl(const Args& a) {
    if (a.size() != 2 || (a[0] != "-a" && a[0] != "--assess"))
        return usage("usage: spctl -a <path>");
    const sg::Verdict v = sg::verify(a[1]);
    if (v.valid && v.notarized) return 0;
    std::fprintf(stderr, "%s: rejected\n", a[1].c_str());
    return 3;
}

int ditto(const Args& a) {
    std::string error;
    if (a.size() == 4 && a[0] == "-x" && a[1] == "-k") {
        if (sg::unzipInto(a[2], a[3], &error)) return 0;
        std::fprintf(stderr, "ditto: %s\n", error.c_str());
        return 1;
    }
    if ((a.size() == 4 || a.size() == 5) && a[0] == "-c" && a[1] == "-k") {
        const bool keepParent = a.size() == 5;
        if (keepParent && a[2] != "--keepParent") return usage("usage: ditto -c -k [--keepParent] <source> <zip>");
        if (sg::zipTree(a[a.size() - 2], a.back(), keepParent, &error)) return 0;
        std::fprintf(stderr, "ditto: %s\n", error.c_str());
        return 1;
    }
    if (a.size() == 2 && !a[0].empty() && a[0][0] != '-') {
        if (sg::copyTree(a[0], a[1], &error)) return 0;
        std::fprintf(stderr, "ditto: %s\n", error.c_str());
        return 1;
    }
    return usage("usage: ditto -x -k <zip> <folder> | ditto -c -k [--keepParent] <source> <zip> | ditto <source> <destination>");
}

// Linux files carry no quarantine mark: removing it always succeeds.
int xattr(const Args& a) {
    if (a.size() == 3 && (a[0] == "-d" || a[0] == "-dr" || a[0] == "-rd")) return 0;
    return usage("usage: xattr -dr <name> <path>");
}

} // namespace simmac_tool
