// Start-up in its fixed order and the allocation of the two hash tables. Main thread, before
// the input thread exists.
#pragma once

// Sets what must exist before main: the two table masks from the built-in sizes.
void staticInitGlobals();
// Runs start-up in its fixed order and enters the main loop; does not return.
[[noreturn]] void runEngine();
// Allocates the zero-filled transposition table; exits with a message when it cannot.
void allocateHashTable();
// Allocates the zero-filled pawn table; exits with a message when it cannot.
void allocatePawnTable();
