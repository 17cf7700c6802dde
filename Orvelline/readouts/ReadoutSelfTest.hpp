#pragma once
// `--readout-selftest`: the weather and metrics readout modules (defaults,
// presets, explanations, the gallery's width order) and the store's
// cleaning, run on a scratch defaults suite: the person's stored designs
// are never read or written.
namespace orv::ReadoutSelfTest {

int run();

} // namespace orv::ReadoutSelfTest
