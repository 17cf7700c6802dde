#pragma once
// `--compose-selftest`: the battery item's designs (the default and the hold
// design, one design for every state or one per state, the stored form, the
// shipped designs and their width order), the element chip's keys and spoken
// texts, and both composers opening on a control that destroys nothing. It
// reads the stored designs and writes nothing: every design it builds lives
// in memory and the composers it builds are never shown.
#include <vector>

#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/foundation/CheckList.hpp"

namespace orv {
class ComposerSheet;
class ReadoutComposer;
} // namespace orv

namespace orv::ComposeSelfTest {

// The shipped designs and the app's two composers; 0 when every printed
// check passed.
int run();
// The same checks over `presets` and the given composers, each line to `out`.
int run(const std::vector<BatteryPresets::Preset>& presets, ComposerSheet& sheet, ReadoutComposer& composer,
        const CheckList::Output& out);

} // namespace orv::ComposeSelfTest
