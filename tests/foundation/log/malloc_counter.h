// Counts the heap allocations made anywhere in the process (the C runtime's
// own included) between StartCountingAllocations and StopCountingAllocations.
// Link malloc_counter.cpp into an executable of its own: it replaces the
// allocator entry points of the whole process.
#pragma once

#include <cstddef>

namespace alloccount {

void StartCountingAllocations();
size_t StopCountingAllocations();

}  // namespace alloccount
