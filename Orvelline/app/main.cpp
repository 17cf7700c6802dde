#include <string>
#include <vector>

#include "Orvelline/app/Entry.hpp"

int main(int argc, char** argv) {
    return orv::runMain(std::vector<std::string>(argv, argv + argc));
}
