// Stopping a running search from the input thread; each returns at once when none runs.
#pragma once

void stopThinking();
void abortSearch();
void stopPondering();
void receivedMoveNow();
