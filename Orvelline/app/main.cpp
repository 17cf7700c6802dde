#include <string>
#include <vector>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/app/TerminationSignals.hpp"

int main(int argc, char** argv) {
    orv::TerminationSignals::block(); // before anything else: a SIGTERM waits for a clean end
    return orv::runMain(std::vector<std::string>(argv, argv + argc));
}
