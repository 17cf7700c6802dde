#pragma once
// The app's dialogs: the kit's modal dialog run in the app's style, the
// notice, confirm and ask shapes, and the contents the settings window runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/kit/MenuKitBridge.hpp"
#include "QVMenuKit/Dialog.hpp"
#include "platform/ui/Window.hpp"

namespace orv::MenuKitBridge {

// ---- Dialogs (main thread; each blocks until answered)
void notice(const std::string& title, const std::string& message,
            const std::shared_ptr<platform::ui::Window>& parent = nullptr);
bool confirm(const std::string& title, const std::string& message, const std::string& verb,
             const std::string& cancel, bool destructive, bool cautious,
             const std::shared_ptr<platform::ui::Window>& parent = nullptr);
std::optional<std::string> ask(const std::string& title, const std::string& message, const std::string& value,
                               const std::string& placeholder, const std::string& verb,
                               const std::shared_ptr<platform::ui::Window>& parent = nullptr);
QVDialogResult run(const QVDialogContent& content, const std::shared_ptr<platform::ui::Window>& parent = nullptr);
// How the dialogs above are run; tests put a scripted answer here.
extern std::function<QVDialogResult(const QVDialogContent&, const QVMenuStyle&,
                                    const std::shared_ptr<platform::ui::Window>&)>
    runModal;

// Contents the Settings window runs.
QVDialogContent separatorText();
QVDialogContent putOrderBack();
QVDialogContent copyArrangement(const std::vector<std::string>& targets);
QVDialogContent newLayout(const std::string& name);
QVDialogContent renameLayout(const std::string& name);
QVDialogContent deleteLayout(const std::string& name);

} // namespace orv::MenuKitBridge
