#pragma once
// "--personas-selftest": the persona decisions that need no live bar: when a
// setup is arranged again, stamps and their file form, the reading of the
// model's answer, which apps go to the model, display names, the
// always-hidden test by plan ids and the count wording. Reads no live bar,
// asks no model, changes no setting; its one file lives in a private scratch
// folder that is removed again.
#include "Orvelline/foundation/CheckList.hpp"

namespace orv::PersonasSelfTest {

// Prints the checks and "personas self-test: all passed" (or the failure
// count); 0 when every check passed.
int run();
int run(const CheckList::Output& out);

} // namespace orv::PersonasSelfTest
