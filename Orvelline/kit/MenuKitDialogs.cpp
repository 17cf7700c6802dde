#include "Orvelline/kit/MenuKitDialogs.hpp"

#include "platform/runloop/MainLoop.hpp"

namespace orv::MenuKitBridge {

using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::View;

// ---- Dialogs

std::function<QVDialogResult(const QVDialogContent&, const QVMenuStyle&, const std::shared_ptr<platform::ui::Window>&)>
    runModal = [](const QVDialogContent& c, const QVMenuStyle& s, const std::shared_ptr<platform::ui::Window>& p) {
        return QVDialog::runModal(c, s, p);
    };

QVDialogResult run(const QVDialogContent& content, const std::shared_ptr<platform::ui::Window>& parent) {
    platform::assertMain("MenuKitBridge::run");
    return runModal(content, style(), parent);
}

void notice(const std::string& title, const std::string& message, const std::shared_ptr<platform::ui::Window>& parent) {
    run(QVDialogContent(title, message, "OK", std::nullopt), parent);
}

bool confirm(const std::string& title, const std::string& message, const std::string& verb, const std::string& cancel,
             bool destructive, bool cautious, const std::shared_ptr<platform::ui::Window>& parent) {
    const auto r = run(QVDialogContent(title, message, verb, cancel, destructive, cautious), parent);
    return r.kind == QVDialogResult::Kind::confirmed;
}

std::optional<std::string> ask(const std::string& title, const std::string& message, const std::string& value,
                               const std::string& placeholder, const std::string& verb,
                               const std::shared_ptr<platform::ui::Window>& parent) {
    const auto r = run(QVDialogContent(title, message, verb, std::string("Cancel"), false, false,
                                       QVDialogContent::Field(placeholder, value)),
                       parent);
    if (r.kind != QVDialogResult::Kind::confirmed) return std::nullopt;
    return r.text.value_or("");
}

QVDialogContent separatorText() {
    return QVDialogContent("Separator text",
                           "Whatever you type goes into the menu bar exactly as written, spaces included.", "Set",
                           std::string("Cancel"), false, false, QVDialogContent::Field("Separator", " || "));
}

QVDialogContent putOrderBack() {
    return QVDialogContent(
        "Put your menu bar order back?",
        "Orvelline will write every saved position back to the app that owns it.\n\nMost icons take their places "
        "the next time their app starts, normally at your next login. The clock, battery and Wi-Fi belong to "
        "Control Center, which can be restarted now. They will disappear for about five seconds and come back in "
        "place.",
        "Put back and restart Control Center", std::string("Cancel"), false, false, std::nullopt,
        std::string("Put back only"));
}

QVDialogContent copyArrangement(const std::vector<std::string>& targets) {
    const std::string count = targets.size() == 1 ? "setup" : std::to_string(targets.size()) + " setups";
    std::string lines;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i) lines += "\n";
        lines += "  \u00B7  " + targets[i];
    }
    const std::string message = "The arrangement you are using now will replace:\n\n" + lines +
                                "\n\nThose arrangements are overwritten and this cannot be undone. Nothing on your "
                                "bar changes until you next connect one of them.";
    return QVDialogContent("Copy this arrangement to your other " + count + "?", message, "Copy",
                           std::string("Cancel"), true);
}

QVDialogContent newLayout(const std::string& name) {
    return QVDialogContent("New layout from this Mac",
                           "Named layouts follow your account. This Mac will use the new one; your other Macs keep "
                           "theirs until you pick it there.",
                           "Create", std::string("Cancel"), false, false, QVDialogContent::Field("Layout name", name));
}

QVDialogContent renameLayout(const std::string& name) {
    return QVDialogContent("Rename layout", "Every Mac on this layout shows the new name.", "Rename",
                           std::string("Cancel"), false, false, QVDialogContent::Field("Layout name", name));
}

QVDialogContent deleteLayout(const std::string& name) {
    return QVDialogContent("Delete \u201C" + name + "\u201D?",
                           "Every Mac using it goes back to the layout shared by all your Macs.", "Delete",
                           std::string("Cancel"), true);
}

} // namespace orv::MenuKitBridge
