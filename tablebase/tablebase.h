// Tablebase layer: start-up of the tablebase access and the engine's side of probing.
// Started on the main thread at start-up; probed by the search on the main thread.
#pragma once

#include <cstdint>

// Registers the tables under TBPath and gives the access code its cache of TBCacheSize bytes.
void initTablebases();
// Removes the private folder of links through which the tables are read when a table file was
// left out at start-up: the tables are to be registered anew.
void removeTableLinks();
// Removes that folder for good as the process ends: none is made after it. Any thread.
void endTableLinks();
// Probes the tablebases for the position of a node at ply; true when *score was written.
// Main thread, inside the search.
bool probeTablebases(int ply, int* score);
// Converts a stored value (not 32767) into a search score at ply, from the side to move's view.
int32_t tablebaseScore(int32_t value, int32_t ply);
