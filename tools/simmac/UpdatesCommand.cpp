#include "tools/simmac/UpdatesCommand.hpp"

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/UpdateServiceHost.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/signing/Zip.hpp"

namespace simmac {

namespace {

using Args = std::vector<std::string>;
namespace sg = platform::signing;
namespace fs = platform::fs;

int complain(const std::string& text) {
    std::fprintf(stderr, "simmac: %s\n", text.c_str());
    return 1;
}

bool isBundle(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0 && fs::isDirectory(path);
}

bool teamName(const std::string& t) {
    return t.size() == 10 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

std::string fileSafe(std::string s) {
    for (char& c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            c = '-';
    return s;
}

// The bundle's Info with a change applied, kept an XML property list.
bool editInfo(const std::string& bundle, const std::map<std::string, std::string>& changes, std::string* error) {
    const std::string path = bundle + "/Contents/Info.plist";
    auto bytes = fs::readFile(path);
    auto root = bytes ? platform::plist::decode(*bytes) : std::nullopt;
    if (!root || !root->asDictionary()) {
        *error = path + " is not a property list";
        return false;
    }
    platform::ValueDict info = *root->asDictionary();
    for (const auto& [k, v] : changes) info[k] = platform::Value(v);
    if (auto w = fs::writeAtomic(path, platform::plist::encodeXml(platform::Value(info)), 0644,
                                 fs::Durability::ReplacedOnly);
        !w) {
        *error = w.error;
        return false;
    }
    return true;
}

std::string feedKeyOf(const std::string& bundle) {
    auto bytes = fs::readFile(bundle + "/Contents/Info.plist");
    auto root = bytes ? platform::plist::decode(*bytes) : std::nullopt;
    if (root)
        if (const platform::Value* v = root->find("QVUpdateFeedKey"))
            if (auto s = v->asString(); s && !s->empty() && fileSafe(*s) == *s) return *s;
    return "orvelline";
}

std::string isoNow() {
    const std::time_t t = std::time_t(platform::Clock::wall());
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

bool appendByteToFirstResource(const std::string& bundle) {
    auto names = fs::listNames(bundle + "/Contents/Resources");
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const std::string p = bundle + "/Contents/Resources/" + n;
        if (!fs::isRegularFile(p)) continue;
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool ok = ::write(fd, "\n", 1) == 1;
        ::close(fd);
        if (ok) return true;
    }
    return false;
}

int publish(const Args& a) {
    if (a.empty() || !isBundle(a[0])) return complain("updates publish takes a bundle folder ending in .app first");
    const std::string source = a[0];
    std::string version, build, notes, notesURL, minMacOS, rename, team = sg::kMakersTeam, identifier;
    bool critical = false, unsignedCopy = false, adHoc = false, unnotarized = false, tamper = false, wrongSha = false,
         http = false;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& o = a[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= a.size()) return false;
            into = a[++i];
            return true;
        };
        bool ok = true;
        if (o == "--version") ok = value(version);
        else if (o == "--build") ok = value(build);
        else if (o == "--notes") ok = value(notes);
        else if (o == "--notes-url") ok = value(notesURL);
        else if (o == "--min-macos") ok = value(minMacOS);
        else if (o == "--rename") ok = value(rename);
        else if (o == "--team") ok = value(team);
        else if (o == "--identifier") ok = value(identifier);
        else if (o == "--critical") critical = true;
        else if (o == "--unsigned") unsignedCopy = true;
        else if (o == "--ad-hoc") adHoc = true;
        else if (o == "--unnotarized") unnotarized = true;
        else if (o == "--tamper") tamper = true;
        else if (o == "--wrong-sha") wrongSha = true;
        else if (o == "--http") http = true;
        else return complain("updates publish does not know " + o);
        if (!ok) return complain(o + " needs a value");
    }
    if (version.empty() || version.size() > 64 || version.find('/') != std::string::npos)
        return complain("updates publish needs --version <v> (up to 64 characters, no \"/\")");
    if (build.empty() || build.size() > 18 || !std::all_of(build.begin(), build.end(), ::isdigit))
        return complain("updates publish needs --build <n>, a whole number");
    if (!teamName(team)) return complain("a team is 10 capital letters and digits");
    if (!notesURL.empty() && notesURL.rfind("https://", 0) != 0) return complain("--notes-url takes an https address");
    if (!rename.empty() && (rename.size() < 5 || rename.find('/') != std::string::npos ||
                            rename.compare(rename.size() - 4, 4, ".app") != 0))
        return complain("--rename takes a bundle name ending in .app");

    const std::string name = rename.empty() ? fs::baseName(source) : rename;
    const std::string key = feedKeyOf(source);
    std::string error;
    auto scratch = fs::makeScratchDir("simmac-publish-", &error);
    if (!scratch) return complain(error);
    struct Gone {
        std::string path;
        ~Gone() { fs::removeTree(path); }
    } gone{*scratch};
    const std::string copy = *scratch + "/" + name;
    if (!sg::copyTree(source, copy, &error)) return complain(error);
    std::map<std::string, std::string> info{{"CFBundleShortVersionString", version}, {"CFBundleVersion", build}};
    if (!identifier.empty()) info["CFBundleIdentifier"] = identifier;
    if (!editInfo(copy, info, &error)) return complain(error);

    if (unsignedCopy) {
        fs::removeTree(copy + "/Contents/_CodeSignature");
    } else {
        sg::SignOptions o;
        o.team = team;
        o.notarize = !unnotarized;
        o.adHoc = adHoc;
        if (!identifier.empty()) o.identifier = identifier;
        if (!sg::sign(copy, o, &error)) return complain(error);
    }
    if (tamper && !appendByteToFirstResource(copy)) return complain("the bundle has no resource file to change");

    const std::string service = platform::net::siminternet::updateServiceFolder();
    if (service.empty()) return complain("the update service's folder cannot be made");
    const std::string folder = service + "/" + key;
    if (!fs::makePrivateDir(folder, &error)) return complain(error);
    std::string base = name.substr(0, name.size() - 4);
    const std::string zipName = fileSafe(base + "-" + version + "-" + build) + ".zip";
    const std::string zip = folder + "/" + zipName;
    fs::removeFile(zip);
    if (!sg::zipTree(copy, zip, true, &error)) return complain(error);
    std::string sha = sg::sha256OfFile(zip).value_or("");
    if (wrongSha) sha = sg::sha256Hex(sha);

    nlohmann::json entry = nlohmann::json::object();
    entry["version"] = version;
    entry["build"] = std::stoll(build);
    entry["url"] = std::string(http ? "http://" : "https://") + platform::net::siminternet::kUpdateServiceHost + "/" +
                   key + "/" + zipName;
    entry["sha256"] = sha;
    entry["pubdate"] = isoNow();
    if (!notes.empty()) entry["notes"] = notes;
    if (!notesURL.empty()) entry["notes_url"] = notesURL;
    if (!minMacOS.empty()) entry["min_macos"] = minMacOS;
    if (critical) entry["critical"] = true;
    const std::string text = entry.dump(2) + "\n";
    if (!fs::writeOwnFile(folder + "/appcast.json", text)) return complain("the feed could not be written");
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace

int codesignCommand(Args& a) {
    if (a.size() < 2 || a[0] != "sign" || !isBundle(a[1]))
        return complain("usage: simmac codesign sign <bundle.app> [--team <10 chars>] [--notarize] [--identifier <id>]");
    sg::SignOptions o;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--notarize") o.notarize = true;
        else if (a[i] == "--team" && i + 1 < a.size()) o.team = a[++i];
        else if (a[i] == "--identifier" && i + 1 < a.size()) o.identifier = a[++i];
        else return complain("codesign sign does not know " + a[i]);
    }
    if (!teamName(o.team)) return complain("a team is 10 capital letters and digits");
    std::string error;
    if (!sg::sign(a[1], o, &error)) return complain(error);
    std::printf("signed %s (team %s%s)\n", a[1].c_str(), o.team.c_str(), o.notarize ? ", notarized" : "");
    return 0;
}

int updatesCommand(Args& a) {
    namespace si = platform::net::siminternet;
    if (a.empty()) {
        const std::string service = si::updateServiceFolder();
        bool any = false;
        for (const auto& key : fs::listNames(service)) {
            auto feed = fs::readOwnFile(service + "/" + key + "/appcast.json");
            if (!feed.ok()) continue;
            std::printf("https://%s/%s/appcast.json\n%s", si::kUpdateServiceHost, key.c_str(), feed.bytes.c_str());
            any = true;
        }
        if (!any) std::printf("no release is published (the feed answers 404)\n");
        if (const double d = si::updateServiceDelay(); d > 0) std::printf("archives answer after %g s\n", d);
        return 0;
    }
    const std::string cmd = a[0];
    Args rest(a.begin() + 1, a.end());
    if (cmd == "publish") return publish(rest);
    if (cmd == "withdraw" && rest.empty()) {
        const std::string service = si::updateServiceFolder();
        for (const auto& key : fs::listNames(service))
            if (fs::isDirectory(service + "/" + key)) fs::removeTree(service + "/" + key);
        std::printf("withdrawn: the feed answers 404\n");
        return 0;
    }
    if (cmd == "delay" && rest.size() == 1) {
        char* end = nullptr;
        const double s = std::strtod(rest[0].c_str(), &end);
        if (!end || *end || !si::setUpdateServiceDelay(s)) return complain("delay takes seconds from 0 to 3600");
        return 0;
    }
    return complain("usage: simmac updates [publish <bundle.app> --version <v> --build <n> [--notes <text>] "
                    "[--notes-url <https url>] [--critical] [--min-macos <v>] [--rename <Name.app>] [--unsigned | "
                    "--ad-hoc | --team <other> | --unnotarized | --identifier <id> | --tamper | --wrong-sha | --http] "
                    "| withdraw | delay <seconds>]");
}

} // namespace simmac
