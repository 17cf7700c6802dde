#include "Orvelline/migration/OrvellineReconnect.hpp"

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/migration/ReconnectWizard.hpp"

namespace orv::OrvellineReconnect {

const QVReconnectProduct& product() {
    static const QVReconnectProduct p{"Orvelline", "orvelline"};
    return p;
}

platform::Color accent(bool dark) { return OrvellinePermissionWizard::brand().accentText(dark); }

AccountHooks& accountHooks() {
    static auto* hooks = new AccountHooks();
    return *hooks;
}

QVReconnectItem account() {
    QVReconnectItem row;
    row.id = "account";
    row.title = "Zentrova account";
    row.systemImage = "person.crop.circle";
    row.actionLabel = "Sign In";
    row.isOptional = true;
    row.group = "Accounts";
    row.check = [] {
        const auto& hooks = accountHooks();
        if (!hooks.signedIn || !hooks.signedIn())
            return QVReconnectStatus::needsAction("Sign in to carry your layout between your Macs");
        const std::string email = hooks.email ? hooks.email() : std::string();
        return QVReconnectStatus::connected(email.empty() ? "Signed in" : "Signed in as " + email);
    };
    // The row follows from the wizard's next check.
    row.action = [] {
        if (accountHooks().signIn) accountHooks().signIn(QVReconnectWizard::state().window.get());
    };
    return row;
}

std::vector<QVReconnectItem> items() {
    std::vector<QVReconnectItem> rows;
    for (const auto& permission : OrvellinePermissionWizard::permissions()) {
        auto row = QVReconnectItem::permission(permission);
        row.group = "Permissions";
        rows.push_back(std::move(row));
    }
    if (accountHooks().signedIn) rows.push_back(account());
    return rows;
}

std::vector<QVReconnectItem> fixtureItems() {
    const auto fixed = [](QVReconnectStatus st) { return [st] { return st; }; };
    const auto nothing = [] {};
    const auto row = [&](const char* id, const char* title, const char* symbol, const char* action, bool optional,
                         const char* group, QVReconnectStatus status) {
        return QVReconnectItem{id, title, symbol, {}, action, optional, std::string(group), {}, fixed(status), nothing};
    };
    return {
        row("permission-screen", "Screen Recording", "rectangle.dashed.badge.record", "Allow", false, "Permissions",
            QVReconnectStatus::needsAction()),
        row("permission-accessibility", "Accessibility", "accessibility", "Allow", false, "Permissions",
            QVReconnectStatus::connected("Allowed")),
        row("permission-location", "Location", "location", "Allow", true, "Permissions",
            QVReconnectStatus::needsAction()),
        row("permission-calendars", "Calendars", "calendar", "Allow", true, "Permissions",
            QVReconnectStatus::connected("Allowed")),
        row("account", "Zentrova account", "person.crop.circle", "Sign In", true, "Accounts",
            QVReconnectStatus::connected("Signed in as test.user@example.com")),
    };
}

void configure() {
    QVReconnectWizard::state().onEvent = [](const std::string& event) { EventLog::record("reconnect", event); };
    QVReconnectWizard::configure(product(), &accent, items());
}

bool presentIfMoved(bool userInitiated) { return QVReconnectWizard::presentIfMoved(userInitiated); }

int windowshot(const std::string& outDir) {
    auto& s = QVReconnectWizard::state();
    s.product = product();
    s.accent = &accent;
    return QVReconnectWizard::runWindowshotCLI(outDir, fixtureItems(), "Test User\u2019s MacBook Air");
}

} // namespace orv::OrvellineReconnect
