// Move input: a typed move played on the board or taken as a ponder hit or miss. Input thread.
#pragma once

// Plays a typed move ("e2e4", "e7e8q", "O-O", "O-O-O"), or takes it as a ponder hit or miss.
void receivedMove(const char* token);
