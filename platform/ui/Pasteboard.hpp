#pragma once
// Pasteboards: items carrying typed strings. The general pasteboard is the
// simulated Mac's, shared by every process ($ORV_SIMMAC/pasteboard.json,
// 0600, changed under its lock), as the system's pasteboard server is; the
// drag pasteboard holds what the current drag session carries and lives in
// this process's memory. Main thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

class PasteboardItem {
public:
    // Replaces an earlier string of the same type.
    void setString(const std::string& value, const std::string& type);
    std::optional<std::string> string(const std::string& type) const;
    std::vector<std::string> types() const;

private:
    std::vector<std::pair<std::string, std::string>> strings_; // type, value
};

class Pasteboard {
public:
    static constexpr const char* dragName = "Apple CFPasteboard drag";
    // The pasteboard every drag session writes to.
    static Pasteboard& drag();
    static constexpr const char* generalName = "Apple CFPasteboard general";
    // The pasteboard copy and paste use.
    static Pasteboard& general();
    static constexpr const char* stringType = "public.utf8-plain-text";

    const std::string& name() const { return name_; }
    // Empties the pasteboard; returns the new change count.
    int clearContents();
    void writeItems(std::vector<PasteboardItem> items);
    const std::vector<PasteboardItem>& items() const;
    // Every type some item carries, first appearance first.
    std::vector<std::string> types() const;
    // The string of that type of the first item that carries it.
    std::optional<std::string> string(const std::string& type) const;
    int changeCount() const;

    explicit Pasteboard(std::string name, bool shared = false) : name_(std::move(name)), shared_(shared) {}

private:
    // A shared pasteboard takes the simulated Mac's contents.
    void sync() const;

    std::string name_;
    bool shared_ = false;
    mutable std::vector<PasteboardItem> items_;
    mutable int changeCount_ = 0;
};

} // namespace platform::ui
