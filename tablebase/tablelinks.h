// The private folder of links through which the library reads the sound tables when a table
// file was left out. Made on the main thread at start-up; removed at the end, on whichever
// thread ends the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

// One link for each table the registry can hold.
constexpr size_t maxTableLinks = 286;

// Makes a fresh folder under /tmp holding a link to each file, named as it is. False when the
// folder or a link cannot be made (what was made stays for removeTableLinks).
bool linkTables(const std::vector<std::filesystem::path>& files);
// Returns the path of the link folder ("" while there is none).
const char* tableLinkFolder();
