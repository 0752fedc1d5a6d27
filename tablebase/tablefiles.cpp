// The tablebase access component on the Gaviota probing library: a registry of the table files
// found in the folders, a position index packed from the square lists, and the library's
// results as stored values. Main thread.
#include "tablebase/access.h"
#include "tablebase/tablebase.h"
#include "tablebase/tablelinks.h"

#include <gtb-probe.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The library reads tables of up to five men. Every material of two kings and at most three
// other men, in either colour order, has room in the registry.
constexpr int maxTableMen = 5;
constexpr int maxTables = 286;
constexpr int kinds = 5;                  // pawn, knight, bishop, rook, queen
constexpr int schemeCount = 5;            // uncompressed, then the compressions CP1 to CP4
constexpr int winDrawLossShare = 0;       // only distance-to-mate probes are made
constexpr uint32_t maxMatePlies = 800;    // beyond this a score would leave the mate band
constexpr int sideListRoom = 8;           // a king, up to three men and the end mark

// A material in two bits per count: the first colour's kinds from bit 0, the second's from 10.
using MaterialCode = uint32_t;

MaterialCode tableMaterials[maxTables];
int32_t tableCount = 0;
uint32_t largestTableMen = 0;
bool libraryStarted = false;
const char** libraryPaths = nullptr;
std::vector<std::string> libraryFolders;   // kept alive while the library holds the paths
static_assert(maxTables <= maxTableLinks, "every registered table may need a link");

uint32_t countOf(MaterialCode material, int colour, int kind) {
  return (material >> (2 * (colour * kinds + kind))) & 3;
}

uint32_t menOf(MaterialCode material) {
  uint32_t men = 2;
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 0; kind < kinds; ++kind) men += countOf(material, colour, kind);
  return men;
}

MaterialCode exchangedColours(MaterialCode material) {
  return ((material & 0x3ffu) << 10) | (material >> 10);
}

// Reads a table file name such as "kqkr.gtb.cp4" (first colour's men after the first "k"):
// its material and compression scheme; false for any other name.
bool parseTableName(const std::string& name, MaterialCode& material, int& scheme) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  const std::string suffix = name.substr(dot);
  if (suffix == ".gtb") {
    scheme = 0;
  } else if (suffix.size() == 8 && suffix.compare(0, 7, ".gtb.cp") == 0 && suffix[7] >= '1' &&
             suffix[7] <= '4') {
    scheme = suffix[7] - '0';
  } else {
    return false;
  }
  static constexpr char letters[kinds] = {'p', 'n', 'b', 'r', 'q'};
  int colour = -1;
  uint32_t men = 0;
  material = 0;
  for (size_t i = 0; i < dot; ++i) {
    ++men;
    if (name[i] == 'k') {
      if (++colour > 1) return false;
      continue;
    }
    int kind = 0;
    while (kind < kinds && letters[kind] != name[i]) ++kind;
    if (colour < 0 || kind == kinds) return false;
    material += 1u << (2 * (colour * kinds + kind));   // at most three men: no carry
  }
  return colour == 1 && men <= maxTableMen;
}

// Compressed table files open with a header of 40 bytes holding the block size (u64 at byte 8)
// and, at byte 32, where the blocks begin; from byte 40 up to there follow the u32 offsets of
// every block and of the file's end, rising. The library trusts these numbers (it sizes its
// buffers by them and reads where they point), so a file whose numbers do not hold together,
// cut short or not a table at all, must never reach it.
constexpr uint32_t headerBytes = 40;
constexpr uint32_t blockSizeAt = 8;
constexpr uint32_t blocksStartAt = 32;
constexpr uint64_t largestBlockSize = 1u << 20;   // the installed tables use 16384

uint64_t littleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Tells whether a compressed table file's header and block offsets agree with its size.
bool isSoundCompressedFile(const std::filesystem::path& path, uintmax_t fileSize) {
  if (fileSize < headerBytes + 8 || fileSize > UINT32_MAX) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  unsigned char header[headerBytes];
  if (std::fread(header, 1, headerBytes, file.get()) != headerBytes) return false;
  const uint64_t blockSize = littleEndian(header + blockSizeAt, 8);
  const uint32_t blocksStart = static_cast<uint32_t>(littleEndian(header + blocksStartAt, 4));
  if (blockSize == 0 || blockSize > largestBlockSize) return false;
  if (blocksStart < headerBytes + 8 || blocksStart > fileSize || (blocksStart - headerBytes) % 4 != 0)
    return false;
  uint32_t previous = blocksStart;
  for (uint32_t at = headerBytes; at < blocksStart; at += 4) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file.get()) != 4) return false;
    const uint32_t offset = static_cast<uint32_t>(littleEndian(bytes, 4));
    if (at == headerBytes ? offset != blocksStart : offset < previous) return false;
    previous = offset;
  }
  return previous == fileSize;
}

// A file named like a table in a folder: its material, compression scheme and whether it may be
// handed to the library (a regular file whose compressed layout holds together).
struct TableFile {
  MaterialCode material;
  int scheme;
  std::filesystem::path path;
  bool sound;
};

// Lists the files named like tables in a folder; a missing folder has none.
std::vector<TableFile> listTableFiles(const std::string& folder) {
  std::vector<TableFile> files;
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    TableFile file{0, 0, entry->path(), false};
    if (!parseTableName(file.path.filename().string(), file.material, file.scheme)) continue;
    std::error_code fileError;
    if (entry->is_regular_file(fileError)) {
      // Uncompressed files have no header to check.
      const uintmax_t size = std::filesystem::file_size(file.path, fileError);
      file.sound = !fileError && (file.scheme == 0 || isSoundCompressedFile(file.path, size));
    }
    files.push_back(file);
  }
  return files;
}

// Splits a folder list at "," and ";"; blanks around a folder are dropped, empty ones skipped.
std::vector<std::string> splitFolders(const char* paths) {
  std::vector<std::string> folders;
  std::string folder;
  for (const char* c = paths;; ++c) {
    if (*c != ',' && *c != ';' && *c != '\0') {
      folder += *c;
      continue;
    }
    const size_t first = folder.find_first_not_of(" \t");
    if (first != std::string::npos)
      folders.push_back(folder.substr(first, folder.find_last_not_of(" \t") - first + 1));
    folder.clear();
    if (*c == '\0') break;
  }
  return folders;
}

// The library reads one compression scheme: that of the first folder holding sound tables, CP4
// first when that folder holds several. Returns -1 when no folder holds one.
int chooseScheme(const std::vector<std::vector<TableFile>>& folders) {
  for (const std::vector<TableFile>& files : folders) {
    bool seen[schemeCount] = {};
    bool any = false;
    for (const TableFile& file : files)
      if (file.sound) seen[file.scheme] = any = true;
    if (!any) continue;
    for (int scheme = schemeCount - 1; scheme >= 0; --scheme)
      if (seen[scheme]) return scheme;
  }
  return -1;
}

void registerTable(MaterialCode material) {
  tableMaterials[tableCount++] = material;
  if (menOf(material) > largestTableMen) largestTableMen = menOf(material);
}

// Ends the library's work and forgets every table.
void stopLibrary() {
  if (libraryStarted) {
    tbcache_done();
    tb_done();
    libraryStarted = false;
  }
  if (libraryPaths != nullptr) libraryPaths = tbpaths_done(libraryPaths);
  libraryFolders.clear();
  removeTableLinks();
  tableCount = 0;
  largestTableMen = 0;
}

int32_t tbInitialise(const char* paths) {
  stopLibrary();
  if (paths == nullptr) return 0;
  libraryFolders = splitFolders(paths);
  std::vector<std::vector<TableFile>> folderFiles;
  for (const std::string& folder : libraryFolders) folderFiles.push_back(listTableFiles(folder));
  const int scheme = chooseScheme(folderFiles);
  if (scheme < 0) return 0;
  // The first sound file of a material counts, as the library takes the first it finds.
  bool leftOut = false;
  std::vector<std::filesystem::path> soundFiles;
  for (const std::vector<TableFile>& files : folderFiles)
    for (const TableFile& file : files) {
      if (file.scheme != scheme) continue;
      if (!file.sound) {
        leftOut = true;
        continue;
      }
      bool known = false;
      for (int32_t i = 0; i < tableCount; ++i) known = known || tableMaterials[i] == file.material;
      if (known || tableCount == maxTables) continue;
      registerTable(file.material);
      soundFiles.push_back(file.path);
    }
  // A file left out would still be opened by the library in its folder: then it reads the sound
  // files through links in a folder of their own; the library, which finds tables by name,
  // sees no other file there.
  if (leftOut) {
    if (!linkTables(soundFiles)) {
      stopLibrary();
      return 0;
    }
    libraryFolders = {tableLinkFolder()};
  }

  libraryPaths = tbpaths_init();
  for (const std::string& folder : libraryFolders)
    if (libraryPaths != nullptr) libraryPaths = tbpaths_add(libraryPaths, folder.c_str());
  if (libraryPaths != nullptr) {
    tb_init(0, scheme, libraryPaths);
    libraryStarted = tb_is_initialized() != 0;
  }
  // The library probes only through a cache: its smallest one until tbSetCache gives a size.
  if (!libraryStarted || !tbcache_init(0, winDrawLossShare)) {
    stopLibrary();
    return 0;
  }
  return tableCount;
}

void tbSetCache(void* buffer, size_t bytes) {
  std::free(buffer);   // the library allocates a cache of that size itself
  if (!libraryStarted) return;
  tbcache_done();
  if (!tbcache_init(bytes, winDrawLossShare)) tbcache_init(0, winDrawLossShare);
}

int32_t tbFindTable(const uint32_t* signature) {
  uint32_t men = 2;
  MaterialCode material = 0;
  for (int i = 0; i < tbSignatureEntries; ++i) {
    if (signature[i] > tbSlotsPerKind) return 0;
    men += signature[i];
    material |= signature[i] << (2 * i);
  }
  if (men > largestTableMen) return 0;
  for (int32_t i = 0; i < tableCount; ++i)
    if (tableMaterials[i] == material) return i + 1;
  const MaterialCode exchanged = exchangedColours(material);
  for (int32_t i = 0; i < tableCount; ++i)
    if (tableMaterials[i] == exchanged) return -(i + 1);
  return 0;
}

bool tbIsAvailable(int32_t id, int32_t side) {
  return libraryStarted && id >= 1 && id <= tableCount && (side == 0 || side == 1);
}

// Packs the en-passant square (7 bits) and, per colour, the king and then the men in slot
// order, 6 bits each and upside down when invert is set: 37 bits at most for five men.
uint64_t packPosition(MaterialCode material, const uint32_t* firstList, const uint32_t* secondList,
                      uint32_t enPassantSquare, uint32_t invert) {
  const uint32_t flip = invert != 0 ? 56 : 0;
  uint64_t index = enPassantSquare & 127;
  int shift = 7;
  const uint32_t* lists[2] = {firstList, secondList};
  for (int colour = 0; colour < 2; ++colour) {
    const uint32_t* list = lists[colour];
    index |= static_cast<uint64_t>((list[tbKingSlot] ^ flip) & 63) << shift;
    shift += 6;
    for (int kind = 0; kind < kinds; ++kind)
      for (uint32_t slot = 0; slot < countOf(material, colour, kind); ++slot) {
        index |= static_cast<uint64_t>((list[kind * tbSlotsPerKind + slot] ^ flip) & 63) << shift;
        shift += 6;
      }
  }
  return index;
}

// An index function sees only the lists, so every table gets one of its own that knows which
// slots the table's material fills.
template <size_t Table>
uint64_t indexInTable(const uint32_t* firstList, const uint32_t* secondList, uint32_t enPassantSquare,
                      uint32_t invert) {
  return packPosition(tableMaterials[Table], firstList, secondList, enPassantSquare, invert);
}

template <size_t... Tables>
constexpr std::array<TbIndexFunction, sizeof...(Tables)> makeIndexFunctions(std::index_sequence<Tables...>) {
  return {{&indexInTable<Tables>...}};
}

constexpr std::array<TbIndexFunction, maxTables> indexFunctions =
    makeIndexFunctions(std::make_index_sequence<maxTables>());

TbIndexFunction tbIndexFunction(int32_t id, int32_t side) {
  return tbIsAvailable(id, side) ? indexFunctions[static_cast<size_t>(id - 1)] : nullptr;
}

// Asks the library once for the position packed in index, without castling rights.
int32_t tbProbe(int32_t id, int32_t side, uint64_t index) {
  if (!tbIsAvailable(id, side)) return tbNoValue;
  static constexpr unsigned char libraryPieces[kinds] = {tb_PAWN, tb_KNIGHT, tb_BISHOP, tb_ROOK, tb_QUEEN};
  const MaterialCode material = tableMaterials[id - 1];
  unsigned squares[2][sideListRoom];
  unsigned char pieces[2][sideListRoom];
  int shift = 7;
  for (int colour = 0; colour < 2; ++colour) {
    int n = 0;
    const auto take = [&](unsigned char piece) {
      squares[colour][n] = static_cast<unsigned>((index >> shift) & 63);
      pieces[colour][n++] = piece;
      shift += 6;
    };
    take(tb_KING);
    for (int kind = 0; kind < kinds; ++kind)
      for (uint32_t slot = 0; slot < countOf(material, colour, kind); ++slot) take(libraryPieces[kind]);
    squares[colour][n] = tb_NOSQUARE;
    pieces[colour][n] = tb_NOPIECE;
  }
  const unsigned packedEnPassant = static_cast<unsigned>(index & 127);
  const unsigned enPassantSquare = packedEnPassant < 64 ? packedEnPassant : unsigned{tb_NOSQUARE};
  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  if (!tb_probe_hard(static_cast<unsigned>(side), enPassantSquare, tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1], &info, &plies))
    return tbNoValue;
  TbOutcome outcome = TbOutcome::unknown;
  if (info == tb_DRAW) {
    outcome = TbOutcome::draw;
  } else if (info == tb_WMATE || info == tb_BMATE) {
    const bool firstColourWins = info == tb_WMATE;
    outcome = firstColourWins == (side == 0) ? TbOutcome::sideToMoveWins : TbOutcome::sideToMoveLoses;
  }
  return tbValueOf(outcome, plies);
}

constexpr TablebaseAccess fileAccess = {tbInitialise, tbSetCache,      tbFindTable,
                                        tbIsAvailable, tbIndexFunction, tbProbe};

}  // namespace

const TablebaseAccess tableFileAccess = fileAccess;

TablebaseAccess tablebaseAccess = fileAccess;

int32_t tbValueOf(TbOutcome outcome, uint32_t plies) {
  switch (outcome) {
    case TbOutcome::draw:
      return 0;
    case TbOutcome::sideToMoveWins:
      if (plies % 2 == 0 || plies > maxMatePlies) return tbNoValue;
      return tbNoValue - static_cast<int32_t>((plies + 1) / 2);
    case TbOutcome::sideToMoveLoses:
      if (plies % 2 == 1 || plies > maxMatePlies) return tbNoValue;
      return static_cast<int32_t>(plies / 2) - 32766;
    case TbOutcome::unknown:
      break;
  }
  return tbNoValue;
}
