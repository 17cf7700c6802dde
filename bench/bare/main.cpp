// The yardstick for start-up time: a C++ executable that does nothing but
// print a line, built with the same flags as everything else.
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string line = argc > 1 ? argv[1] : "";
    std::cout << line << '\n';
    return 2;
}
