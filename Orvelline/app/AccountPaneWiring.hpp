#pragma once
// The Account pane's hooks into the account, settings sync and layout sync
// (`SettingsServices`), filled in every process by `wireServices`.
namespace orv {

void wireAccountPane();

} // namespace orv
