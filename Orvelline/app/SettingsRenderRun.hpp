#pragma once
// `--settings-render [folder]` as the command line runs it.
#include <optional>
#include <string>

namespace orv::SettingsRenderRun {

// The pictures and checks with nothing of the person's written: the plan,
// the presence keys, the weather grid cache and the weather places are read
// from copies private to the run. The exit code.
int run(const std::optional<std::string>& folder);

} // namespace orv::SettingsRenderRun
