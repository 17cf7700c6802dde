#pragma once
// Pasteboards: items carrying typed strings. The drag pasteboard holds what
// the current drag session carries; it lives in this process's memory (the
// simulated Mac keeps no pasteboard between processes). Main thread only.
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
    const std::vector<PasteboardItem>& items() const { return items_; }
    // Every type some item carries, first appearance first.
    std::vector<std::string> types() const;
    // The string of that type of the first item that carries it.
    std::optional<std::string> string(const std::string& type) const;
    int changeCount() const { return changeCount_; }

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
    std::vector<PasteboardItem> items_;
    int changeCount_ = 0;
};

} // namespace platform::ui
