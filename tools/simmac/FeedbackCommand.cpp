#include "tools/simmac/FeedbackCommand.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/net/FeedbackService.hpp"
#include "platform/net/HttpClient.hpp"

namespace simmac {
namespace {

namespace fs = platform::fs;
namespace service = platform::net::feedbackservice;

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int usage() {
    std::fputs("usage: simmac feedback [show <code> [--save-snapshot <absolute path>] | diagnostics]\n"
               "       simmac feedback next /report|/screenshot|/rewards|/diagnostics <status> [<file>]\n"
               "       simmac feedback screenshot-limit <bytes>|default | clear\n",
               stderr);
    return 2;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

int list() {
    const auto reports = service::reports();
    if (reports.empty()) {
        std::printf("No reports received.\n");
        return 0;
    }
    for (const auto& r : reports)
        std::printf("%s  %s  %s  %s %s  message %zu characters  contact %s  snapshot %s  authorization %s\n",
                    r.code.c_str(), r.received.c_str(), r.intent.c_str(), r.product.c_str(),
                    r.version.empty() ? "(no version)" : r.version.c_str(), r.messageCharacters, yesNo(r.contact),
                    yesNo(r.snapshot), yesNo(r.authorization));
    return 0;
}

int show(const std::string& code, const std::string* savePath) {
    const auto r = service::report(code);
    if (!r) return fail("no report " + code + " was received");
    std::printf("%s\n", r->json.c_str());
    if (!r->hasSnapshotAddress) std::printf("snapshot: none\n");
    else std::printf("snapshot: %s\n", r->snapshotFile ? "a stored picture" : "the address names no stored picture");
    if (!savePath) return 0;
    if (!r->snapshotFile) return fail("report " + code + " has no stored picture to save");
    auto bytes = fs::readOwnFile(*r->snapshotFile, service::kDefaultScreenshotLimit);
    if (!bytes.ok()) return fail(bytes.error.empty() ? "the picture cannot be read" : bytes.error);
    if (auto w = fs::writeSafe(*savePath, bytes.bytes); !w) return fail(w.error);
    std::printf("saved %s\n", savePath->c_str());
    return 0;
}

int listDiagnostics() {
    const auto bundles = service::diagnostics();
    if (bundles.empty()) {
        std::printf("No diagnostics received.\n");
        return 0;
    }
    for (const auto& d : bundles)
        std::printf("%s  %s  reason %s  %zu events  %zu bytes\n", d.code.c_str(), d.received.c_str(),
                    d.reason.c_str(), d.events, d.bytes);
    return 0;
}

std::optional<long> number(const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v < 0) return std::nullopt;
    return v;
}

} // namespace

int feedbackCommand(std::vector<std::string>& a) {
    std::string error;
    if (a.empty()) return list();
    if (a[0] == "show" && a.size() == 2) return show(a[1], nullptr);
    if (a[0] == "show" && a.size() == 4 && a[2] == "--save-snapshot") return show(a[1], &a[3]);
    if (a[0] == "diagnostics" && a.size() == 1) return listDiagnostics();
    if (a[0] == "next" && (a.size() == 3 || a.size() == 4)) {
        const auto status = number(a[2]);
        if (!status) return fail("a status is a number from 100 to 599");
        std::string body;
        if (a.size() == 4) {
            const auto stamp = fs::stampOf(a[3]);
            if (stamp.exists && uint64_t(stamp.size) > platform::net::HttpClient::maxBodyBytes)
                return fail(a[3] + " is too large for an answer");
            auto read = fs::readOwnFile(a[3], platform::net::HttpClient::maxBodyBytes);
            if (!read.ok()) return fail(read.error.empty() ? a[3] + " is missing" : read.error);
            body = std::move(read.bytes);
        }
        return service::scriptNext(a[1], *status, body, &error) ? 0 : fail(error);
    }
    if (a[0] == "screenshot-limit" && a.size() == 2) {
        std::optional<size_t> bytes;
        if (a[1] != "default") {
            const auto n = number(a[1]);
            if (!n) return fail("a limit is a number of bytes, or default");
            bytes = size_t(*n);
        }
        return service::setScreenshotLimit(bytes, &error) ? 0 : fail(error);
    }
    if (a[0] == "clear" && a.size() == 1) return service::clear(&error) ? 0 : fail(error);
    return usage();
}

} // namespace simmac
