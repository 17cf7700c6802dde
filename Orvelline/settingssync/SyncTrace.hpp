#pragma once
// The step trace: one line per sync milestone (written, sent, acked,
// learned, stored) with a readable UTC time and the same instant in
// milliseconds, so the files of two Macs line up. Appends run on the trace's
// own queue; the file is trimmed to its older half's newest lines past the
// byte limit.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class SerialQueue;
}

namespace orv {

class SyncTrace {
public:
    enum class Step { written, sent, acked, learned, stored, shown };
    static constexpr const char* queueLabel = "com.zentrova.sync-trace";
    static constexpr const char* fileName = ".sync-instants.log";
    static constexpr size_t defaultMaxBytes = 524288;

    SyncTrace(std::string path, std::string app, size_t maxBytes = defaultMaxBytes);
    ~SyncTrace();
    SyncTrace(const SyncTrace&) = delete;
    SyncTrace& operator=(const SyncTrace&) = delete;

    static const char* name(Step step);
    // One line without its line feed.
    static std::string line(const std::string& app, Step step, double at, std::optional<int> rev,
                            std::optional<int> seq, const std::optional<std::string>& reason,
                            std::optional<bool> changed);
    // Formats now (or `at`) on the caller's thread and queues the append.
    void note(Step step, std::optional<int> rev = std::nullopt, std::optional<int> seq = std::nullopt,
              const std::optional<std::string>& reason = std::nullopt, std::optional<bool> changed = std::nullopt,
              std::optional<double> at = std::nullopt);
    // Waits for every append queued before it; never from the trace's queue.
    void flush();

    // The append itself (the queued job), exposed for its trimming rule.
    static void append(const std::string& path, size_t maxBytes, const std::string& line);

private:
    const std::string path_;
    const std::string app_;
    const size_t maxBytes_;
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace orv
