#pragma once
// `--combined-panel-shot <folder>`: the five designs of the combined
// dropdown drawn from the fixed sample into variant-A.png to variant-E.png,
// each checked for real content against a blank negative control, and the
// live design without its weather card checked to draw and to be shorter.
// Reads no live data; changes nothing.
#include <cstdint>
#include <string>

namespace orv::CombinedPanelShot {

// 0 when every check passed and every file was written, else 1.
int32_t run(const std::string& outDir);

} // namespace orv::CombinedPanelShot
