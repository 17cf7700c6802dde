#include "tools/simmac/ScreenshotCommand.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/metadata/Metadata.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/Render.hpp"

namespace simmac {

namespace {

constexpr const char* kHelper = "com.apple.screencaptureui";
constexpr const char* kCaptureDomain = "com.apple.screencapture";

int shotUsage() {
    std::fputs("usage: simmac screenshot [--window <id> | --rect <x> <y> <w> <h>] [--folder <path>] [--clipboard]\n"
               "                         [--recording] [--created <seconds from now>] [--helper-stays | --no-helper]\n"
               "                         [--drop path|created|types]\n"
               "       simmac screenshots\n",
               stderr);
    return 64;
}

int shotFail(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

bool shotNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == 0 && std::isfinite(out);
}

std::string expandHome(const std::string& p) {
    if (p == "~") return platform::fs::home();
    if (p.rfind("~/", 0) == 0) return platform::fs::home() + p.substr(1);
    return p;
}

// As the system reads it: "location-screenshot", then "location", else the Desktop.
std::string screenshotFolder() {
    (void)platform::Preferences::synchronize(kCaptureDomain);
    for (const char* key : {"location-screenshot", "location"}) {
        auto v = platform::Preferences::copyValue(key, kCaptureDomain);
        if (auto s = v ? v->asString() : std::nullopt)
            return std::filesystem::path(expandHome(*s)).lexically_normal().string();
    }
    return platform::fs::home() + "/Desktop";
}

// "Screenshot 2026-12-17 at 9.41.05 AM.png", in local time.
std::string fileName(bool recording, double when) {
    const std::time_t t = std::time_t(std::floor(when));
    std::tm local{};
    localtime_r(&t, &local);
    char date[32], time[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::snprintf(time, sizeof time, "%d.%02d.%02d %s", hour12, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return std::string(recording ? "Screen Recording " : "Screenshot ") + date + " at " + time +
           (recording ? ".mov" : ".png");
}

bool takeFlag(std::vector<std::string>& a, const std::string& name) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == name) {
            a.erase(a.begin() + long(i));
            return true;
        }
    return false;
}

std::optional<std::string> takeOption(std::vector<std::string>& a, const std::string& name, bool& missing) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == name) {
            if (i + 1 >= a.size()) {
                missing = true;
                return std::nullopt;
            }
            std::string v = a[i + 1];
            a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
            return v;
        }
    return std::nullopt;
}

} // namespace

int screenshotCommand(std::vector<std::string>& a) {
    bool missing = false;
    std::optional<uint32_t> window;
    std::optional<platform::Rect> rect;
    if (auto v = takeOption(a, "--window", missing)) {
        double id;
        if (!shotNumber(*v, id) || id <= 0) return shotFail("--window needs a window number (see simmac windows)");
        window = uint32_t(id);
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == "--rect") {
            if (i + 4 >= a.size()) return shotUsage();
            double v[4];
            for (int k = 0; k < 4; ++k)
                if (!shotNumber(a[i + 1 + size_t(k)], v[k])) return shotFail("--rect needs four numbers");
            if (v[2] <= 0 || v[3] <= 0) return shotFail("--rect needs a width and a height above 0");
            rect = platform::Rect{v[0], v[1], v[2], v[3]};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 5);
            break;
        }
    const auto folderOption = takeOption(a, "--folder", missing);
    const bool clipboard = takeFlag(a, "--clipboard");
    const bool recording = takeFlag(a, "--recording");
    double shift = 0;
    if (auto v = takeOption(a, "--created", missing); v && !shotNumber(*v, shift))
        return shotFail("--created needs seconds from now (e.g. -20)");
    const bool helperStays = takeFlag(a, "--helper-stays");
    const bool noHelper = takeFlag(a, "--no-helper");
    std::vector<std::string> drops;
    while (auto v = takeOption(a, "--drop", missing)) {
        if (*v != "path" && *v != "created" && *v != "types") return shotFail("--drop takes path, created or types");
        drops.push_back(*v);
    }
    if (missing || !a.empty() || (window && rect) || (helperStays && noHelper)) return shotUsage();
    if (folderOption && folderOption->front() != '/' && folderOption->front() != '~')
        return shotFail("--folder needs an absolute path");

    auto& server = platform::ws::WindowServer::shared();
    if (!noHelper) {
        std::string error;
        if (!server.launch(kHelper, &error)) return shotFail("the capture helper could not start: " + error);
    }
    const auto quitHelper = [&] {
        if (noHelper || helperStays) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (void)server.quitApp(kHelper);
    };
    if (clipboard) {
        quitHelper();
        std::printf("clipboard\n");
        return 0;
    }

    const double created = platform::Clock::wall() + shift;
    const std::string folder =
        folderOption ? std::filesystem::path(expandHome(*folderOption)).lexically_normal().string() : screenshotFolder();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            quitHelper();
            return shotFail("cannot make " + folder + ": " + ec.message());
        }
        ::chmod(folder.c_str(), 0700);
    }
    const std::string path = platform::fs::join(folder, fileName(recording, created));
    std::string error;
    const bool drawn = window || rect ? renderToPNG(path, window, rect, error) : screenToPNG(path, std::nullopt, error);
    if (!drawn) {
        quitHelper();
        return shotFail(error);
    }
    ::chmod(path.c_str(), 0600);

    platform::metadata::Item item;
    item.screenCapture = true;
    std::vector<std::string> types = {"public.png", "public.image", "public.data", "public.item", "public.content"};
    if (recording) types = {"com.apple.quicktime-movie", "public.movie", "public.audiovisual-content", "public.data",
                            "public.item", "public.content"};
    const auto dropped = [&](const char* field) { return std::find(drops.begin(), drops.end(), field) != drops.end(); };
    if (!dropped("types")) item.contentTypes = types;
    if (!dropped("path")) item.path = path;
    if (!dropped("created")) item.created = created;
    auto added = platform::metadata::addItem(item);
    quitHelper();
    if (!added) return shotFail("the file index could not take it: " + added.error);
    std::printf("%s\n", path.c_str());
    return 0;
}

int screenshotsCommand(std::vector<std::string>& a) {
    if (!a.empty()) return shotUsage();
    const auto items = platform::metadata::items();
    size_t shown = 0;
    for (const auto& item : items) {
        if (!item.screenCapture) continue;
        ++shown;
        std::string when = "-";
        if (item.created) {
            const std::time_t t = std::time_t(std::floor(*item.created));
            std::tm local{};
            localtime_r(&t, &local);
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
            when = buf;
        }
        bool movie = false;
        if (item.contentTypes)
            for (const auto& t : *item.contentTypes) movie = movie || t == "public.movie" || t == "public.audiovisual-content";
        std::printf("%s  %s  %s\n", when.c_str(), item.path ? item.path->c_str() : "(no path)",
                    !item.contentTypes ? "(no types)" : movie ? "recording" : "still");
    }
    if (shown == 0) std::printf("No screen captures indexed.\n");
    return 0;
}

} // namespace simmac
