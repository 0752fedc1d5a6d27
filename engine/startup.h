// Start-up in its fixed order, the descriptors the process was started with, and the two hash
// tables: reserved before the input thread exists, filled beside it.
#pragma once

// Sets what must exist before main: the two table masks from the built-in sizes.
void staticInitGlobals();
// Runs start-up in its fixed order and enters the main loop; does not return.
[[noreturn]] void runEngine();
// Allocates the zero-filled transposition table; exits with a message when it cannot.
void allocateHashTable();
// Allocates the zero-filled pawn table; exits with a message when it cannot.
void allocatePawnTable();
// Fills the two tables that start-up reserved, then lets every waiter go; nothing when no fill
// is pending. Main thread, once the input thread runs.
void fillReservedTables();
// Waits until the tables that start-up reserved are filled; returns at once when no fill is
// pending. Whatever reads the tables off the main thread calls it first. False when it gave up
// because "quit" was heard during the fill of big tables: the tables may not be read then.
bool waitForTableFill();
// Wakes the waits for the fill, so that they test again whether "quit" was heard.
void wakeTableFillWaiters();
// Tells whether fd was open when the process started, before it opened any file itself: such a
// descriptor is the caller's to hand on (the interface's pipes, a file given as 3); any thread.
bool startedWithDescriptor(int fd);
