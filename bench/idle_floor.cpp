// The idle floor: one thread wakes every 50 ms and posts an empty block to a
// main loop that waits, and nothing else. The app's idle CPU is measured
// side by side with this program (bench_shell_bench).
#include <chrono>
#include <thread>

#include "platform/runloop/MainLoop.hpp"

int main() {
    platform::MainLoop::adoptCurrentThread();
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            platform::MainLoop::post([] {});
        }
    }).detach();
    platform::MainLoop::run();
    return 0;
}
