// Tablebase layer: start-up of the tablebase access and the engine's side of probing.
// Started on the main thread at start-up.
#pragma once

// Registers the tables under TBPath and gives the access code its cache of TBCacheSize bytes.
void initTablebases();
// Probes the tablebases for the position of a node at ply; true when *score was written.
// Main thread, inside the search.
bool probeTablebases(int ply, int* score);
