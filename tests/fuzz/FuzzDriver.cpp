// The ctest driver of a fuzz target: the seeds, files given on the command
// line (files or folders), then a fixed-seed mutation loop for a few seconds
// (ORV_FUZZ_SECONDS, default 3) or ORV_FUZZ_RUNS inputs, whichever ends first.
// Reproducible: the same build runs the same inputs in the same order.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace {

constexpr size_t kMaxInput = 64 * 1024;
// A mutant may outgrow a seed: room for the deepest nesting whole.
constexpr size_t kMaxNestedInput = 256 * 1024;

void runOne(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

const char* const kInteresting[] = {"0", "-1", "1", "2147483647", "2147483648", "-2147483649",
                                    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                    "18446744073709551615", "1e308", "-1e308", "1e-320", "0.5", "NaN", "\"\"",
                                    "null", "true", "[]", "{}"};

std::string mutate(std::string s, const std::vector<std::string>& corpus, const std::vector<std::string>& dict,
                   std::mt19937_64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds; ++r) {
        switch (rng() % 10) {
        case 0: // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= char(1u << (rng() % 8));
            break;
        case 1: // set a byte
            if (!s.empty()) s[pick(s.size())] = char(rng());
            break;
        case 2: // insert a byte
            s.insert(s.begin() + long(pick(s.size() + 1)), char(rng()));
            break;
        case 3: { // delete a range
            if (s.empty()) break;
            const size_t at = pick(s.size());
            s.erase(at, 1 + pick(std::min<size_t>(16, s.size() - at)));
            break;
        }
        case 4: { // duplicate a range
            if (s.empty()) break;
            const size_t at = pick(s.size());
            const size_t len = 1 + pick(std::min<size_t>(64, s.size() - at));
            s.insert(pick(s.size() + 1), s.substr(at, len));
            break;
        }
        case 5: // a dictionary token
            if (!dict.empty()) s.insert(pick(s.size() + 1), dict[pick(dict.size())]);
            break;
        case 6: { // an interesting number or literal over a run of digits or anywhere
            const std::string v = kInteresting[pick(std::size(kInteresting))];
            const size_t at = pick(s.size() + 1);
            size_t end = at;
            while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
            s.replace(at, end - at, v);
            break;
        }
        case 7: { // splice with another input
            if (corpus.empty()) break;
            const std::string& o = corpus[pick(corpus.size())];
            s = s.substr(0, pick(s.size() + 1)) + o.substr(pick(o.size() + 1));
            break;
        }
        case 8: { // deep nesting, balanced so that the text stays JSON where it was
            static const size_t depths[] = {63, 64, 65, 1000, 30000};
            const bool list = rng() % 2 == 0;
            const size_t depth = depths[pick(std::size(depths))];
            std::string nest;
            for (size_t i = 0; i < depth; ++i) nest += list ? "[" : "{\"k\":";
            nest += list ? "1" : "[]";
            nest.append(depth, list ? ']' : '}');
            const size_t at = pick(s.size() + 1);
            s.insert(at, nest);
            break;
        }
        default: // cut short
            if (!s.empty()) s.resize(pick(s.size()));
            break;
        }
    }
    if (s.size() > kMaxNestedInput) s.resize(kMaxNestedInput);
    return s;
}

void addPath(const std::string& path, std::vector<std::string>& corpus) {
    if (platform::fs::isDirectory(path)) {
        auto names = platform::fs::listNames(path);
        std::sort(names.begin(), names.end());
        for (const auto& n : names) addPath(platform::fs::join(path, n), corpus);
    } else if (auto bytes = platform::fs::readFile(path)) {
        corpus.push_back(bytes->substr(0, kMaxInput));
    }
}

} // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> corpus = orvfuzz::seeds();
    for (int i = 1; i < argc; ++i) addPath(argv[i], corpus);
    const auto dict = orvfuzz::dictionary();
    for (const auto& input : corpus) runOne(input);
    runOne("");

    const char* secondsEnv = std::getenv("ORV_FUZZ_SECONDS");
    const char* runsEnv = std::getenv("ORV_FUZZ_RUNS");
    const double seconds = secondsEnv ? std::atof(secondsEnv) : 3.0;
    const long maxRuns = runsEnv ? std::atol(runsEnv) : 1'000'000;
    std::mt19937_64 rng(0x0E11'F022ULL);
    std::vector<std::string> pool = corpus;
    if (pool.empty()) pool.push_back("");
    const auto start = std::chrono::steady_clock::now();
    long runs = 0;
    for (; runs < maxRuns; ++runs) {
        if ((runs & 63) == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        std::string input = mutate(pool[rng() % pool.size()], corpus, dict, rng);
        runOne(input);
        // Keep some mutants as parents so that changes can pile up.
        if (rng() % 8 == 0) {
            if (pool.size() < 512) pool.push_back(std::move(input));
            else if (pool.size() > corpus.size())
                pool[corpus.size() + rng() % (pool.size() - corpus.size())] = std::move(input);
        }
    }
    std::printf("fuzz: %zu seeds and %ld mutated inputs, no invariant broken\n", corpus.size(), runs);
    return 0;
}
