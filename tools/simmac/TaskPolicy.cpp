#include "tools/simmac/TaskPolicy.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/priority/Priority.hpp"

namespace simmac {

int taskpolicy(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[0] != "-b" && args[0] != "-B") || args[1] != "-p") {
        std::fputs("usage: taskpolicy -b|-B -p <pid>\n", stderr);
        return 64;
    }
    char* end = nullptr;
    const long pid = std::strtol(args[2].c_str(), &end, 10);
    if (args[2].empty() || *end || pid <= 0 || pid > 1 << 30) {
        std::fputs("usage: taskpolicy -b|-B -p <pid>\n", stderr);
        return 64;
    }
    if (!platform::priority::setOutsideDemotion(int(pid), args[0] == "-b")) {
        std::fprintf(stderr, "taskpolicy: %s\n", platform::priority::lastProblem().c_str());
        return 1;
    }
    return 0;
}

} // namespace simmac
