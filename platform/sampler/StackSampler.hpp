#pragma once
// Photographs of the main thread's stack, taken from another thread.
//
// The watcher signals the remembered thread; its handler unwinds its own
// stack into a preallocated buffer (async-signal-safe: no allocation, no
// locks) and posts a semaphore. Frames are named with the dynamic loader's
// address lookup and the C++ demangler; the main program's own functions,
// which it need not export, from the symbol table of its file.
//
// The same sampler answers where the product would run the system's
// sampling tool ("sample") or symbolizer ("atos").
#include <cstdint>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace platform::sampler {

// Remembers the calling thread as the one to photograph and installs the
// signal handler. Idempotent; later calls from another thread move it.
bool rememberCurrentThread();
// Remembers a thread by handle (the stall ledger learns the main thread from
// its pings and adopts it from its own watch thread).
bool rememberThread(pthread_t thread);
bool threadRemembered();
// The remembered thread is the calling one.
bool isRememberedThread();

// Photographs the remembered thread: entry 0 is the instruction it was
// executing, then the return addresses of its callers, innermost first.
// Returns how many were written (at most `max`); 0 when no photograph could
// be taken within `timeout` seconds (no thread, the signal blocked, the
// thread in an uninterruptible wait). Never called on the remembered thread.
// The photograph is taken by the thread itself once it next runs, which on a
// loaded machine may be long after the signal: the default waits for it.
int capture(uint64_t* out, int max, double timeout = 1.0);

// What the dynamic loader knows about an address, the main program's
// functions named from its file.
struct Symbol {
    std::string image;      // the image's path (the executable's real path for the main program)
    uint64_t imageBase = 0; // its load address
    std::string name;       // the raw symbol name; empty when the address has none
    uint64_t symbolAddress = 0;
};
std::optional<Symbol> lookup(uint64_t address);
// The same for many addresses at once: the program's file is read once.
std::vector<std::optional<Symbol>> lookup(const std::vector<uint64_t>& addresses);
// The load address of the image holding `address` (0 when unknown).
uint64_t imageBaseOf(const void* address);
// The demangled form of a C++ symbol name, or the name unchanged.
std::string demangle(const std::string& name);

// Symbolizer stand-in: one line per address, "<function> (in <image>) + <offset>",
// or the address in hex when nothing is known. `exe` and `loadAddress` name
// the image the addresses were read from, as the system tool takes them.
std::vector<std::string> symbolize(const std::string& exe, uint64_t loadAddress,
                                   const std::vector<uint64_t>& addresses);
// Whether the symbolizer is present. Tests take it away to exercise the
// product's fallback naming.
bool symbolizerAvailable();
void setSymbolizerAvailable(bool available);

// Sampling-tool stand-in: on a thread of its own, photographs the remembered
// thread every `intervalMs` for `seconds` and writes a report of the distinct
// stacks with their counts to `path`. Only this process can be sampled.
// Returns false when it cannot start (another pid, no remembered thread).
bool startSample(int pid, double seconds, double intervalMs, const std::string& path);
// Waits until samples started so far have written their files (tests).
void waitForSamples();

} // namespace platform::sampler
