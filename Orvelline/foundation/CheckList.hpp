#pragma once
// The lines of a command-line self test: one "PASS" or "FAIL" line per check
// (then a gap, one blank unless told, and the name), then an empty line and
// "ALL CHECKS PASSED" or "<n> FAILURE(S)" (or the test's own closing line).
#include <cstdio>
#include <functional>
#include <string>

namespace orv {

class CheckList {
public:
    using Output = std::function<void(const std::string& line)>;

    // Each line to standard output.
    static Output standardOutput() {
        return [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    }

    CheckList() : out_(standardOutput()) {}
    explicit CheckList(Output out) : out_(std::move(out)) {}
    // `gap`: what stands between the verdict and the name (one blank by default).
    CheckList(Output out, std::string gap) : out_(std::move(out)), gap_(std::move(gap)) {}

    bool check(const std::string& name, bool passed) {
        out_((passed ? "PASS" : "FAIL") + gap_ + name);
        if (!passed) ++failures_;
        return passed;
    }
    void info(const std::string& line) { out_(line); }
    int failures() const { return failures_; }
    // The closing lines; the exit code (0 when every check passed).
    int summary() {
        out_("");
        out_(failures_ == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(failures_) + " FAILURE(S)");
        return failures_ == 0 ? 0 : 1;
    }

private:
    Output out_;
    std::string gap_ = " ";
    int failures_ = 0;
};

} // namespace orv
