#include "tools/simmac/FormerProductCommand.hpp"

#include <cstdio>
#include <string_view>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/fs/Fs.hpp"

namespace simmac {

struct EmbeddedFile {
    std::string_view path;
    std::string_view bytes;
};
std::vector<EmbeddedFile> formerProductFiles();

namespace {

namespace fs = platform::fs;

// A top-level "<domain>.json" is a preferences domain; everything under
// "Trovanel/" belongs in the support folder.
constexpr std::string_view kFolder = "Trovanel";

std::string supportFolder() { return fs::home() + "/Library/Application Support/" + std::string(kFolder); }

int formerFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

bool isDomainFile(std::string_view path) {
    return path.find('/') == std::string_view::npos && path.size() > 5 && path.substr(path.size() - 5) == ".json";
}

std::string domainOf(std::string_view path) { return std::string(path.substr(0, path.size() - 5)); }

int install() {
    const auto files = formerProductFiles();
    // A fresh copy each time: what an earlier install left is replaced.
    if (!fs::removeTree(supportFolder())) return formerFail("could not remove the old " + supportFolder());
    int written = 0;
    for (const auto& f : files) {
        if (isDomainFile(f.path)) {
            const auto values = platform::Value::fromJsonText(f.bytes);
            const auto* dict = values ? values->asDictionary() : nullptr;
            if (!dict) return formerFail(std::string(f.path) + " is not a JSON object");
            platform::defaults::DomainFile file(platform::defaults::domainPath(domainOf(f.path)));
            if (!file.replace(*dict)) return formerFail(file.lastError());
            std::printf("domain %s: %zu keys\n", domainOf(f.path).c_str(), dict->size());
            continue;
        }
        if (f.path.rfind(std::string(kFolder) + "/", 0) != 0) continue;
        const std::string target = fs::home() + "/Library/Application Support/" + std::string(f.path);
        if (auto r = fs::writeAtomic(target, f.bytes, 0600); !r) return formerFail(r.error);
        ++written;
    }
    std::printf("folder %s: %d files\n", supportFolder().c_str(), written);
    return 0;
}

int remove() {
    for (const auto& f : formerProductFiles()) {
        if (!isDomainFile(f.path)) continue;
        platform::defaults::DomainFile file(platform::defaults::domainPath(domainOf(f.path)));
        if (!file.replace(std::nullopt)) return formerFail(file.lastError());
    }
    if (!fs::removeTree(supportFolder())) return formerFail("could not remove " + supportFolder());
    return 0;
}

} // namespace

int formerProductCommand(std::vector<std::string>& a) {
    if (a.size() == 1 && a[0] == "install") return install();
    if (a.size() == 1 && a[0] == "remove") return remove();
    std::fputs("usage: simmac former-product install|remove\n", stderr);
    return 2;
}

} // namespace simmac
