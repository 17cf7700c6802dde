#pragma once
// The updater's notices and install question as the kit's dialogs.

namespace orv::QVUpdate {

// Once, before the updater starts: the updater's notice and question become
// the kit's modal notice and confirm dialogs in the app's palette (main
// thread). Replaces whatever was assigned before.
void installKitDialogs();

} // namespace orv::QVUpdate
