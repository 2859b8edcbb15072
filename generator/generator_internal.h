#pragma once
// What the generator's files show of their work, for its tests.

#include <cstddef>
#include <cstdint>

// The generator's state, which each draw steps once: how far it has drawn.
uint32_t random_state();
// The lines built so far, rebuilds included: the bound on composing.
size_t lines_built();
