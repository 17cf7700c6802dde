#include "tools/simmac/OpenTool.hpp"

#include <cctype>
#include <cstdio>

#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/ui/Feedback.hpp"

namespace simmac_tool {

namespace {

// "scheme:rest" with a scheme of letters, digits, '+', '-' and '.' that
// starts with a letter; a path never reads as one.
bool isAddress(const std::string& s) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

int refuse(const std::string& sentence) {
    std::fprintf(stderr, "open: %s\n", sentence.c_str());
    return 1;
}

} // namespace

int open(const std::vector<std::string>& args) {
    // -g keeps the app in the background. Every app it starts here stays
    // there: no app is brought forward by opening it.
    std::vector<std::string> rest(args);
    if (!rest.empty() && rest.front() == "-g") rest.erase(rest.begin());
    if (rest.size() != 1 || rest.front().empty() || rest.front().front() == '-') {
        std::fputs("usage: open [-g] <application bundle> | open <url>\n", stderr);
        return 64;
    }
    const std::string& target = rest.front();
    if (isAddress(target)) {
        if (!platform::ui::feedback::openURL(target)) return refuse("no application knows how to open " + target);
        return 0;
    }
    const auto executable = platform::host::bundleExecutable(target);
    if (!executable) return refuse(executable.error);
    platform::SpawnOptions options;
    options.executable = *executable.value;
    options.out = platform::Stream::Null;
    options.err = platform::Stream::Null;
    const platform::DetachedStart started = platform::startDetached(options);
    if (!started.ok) return refuse(started.reason);
    return 0;
}

} // namespace simmac_tool
