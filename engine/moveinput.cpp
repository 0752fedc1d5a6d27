// Move input: a typed or sent move is parsed, found among the generated moves and played, or
// taken as a ponder hit or miss. Input thread; the position changes only while no search runs.
#include "engine/moveinput.h"
#include "engine/handlers.h"
#include "engine/output.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "engine/stopping.h"

#include "board/board.h"

#include <cstring>

namespace {

// A move as typed: its squares, the typed promotion code (0 none) and castle flag.
struct TypedMove {
  int from;
  int to;
  uint8_t promotion;
  uint8_t castling;
};

// Returns the promotion code of a typed letter in the colour that promotes on to, or 0.
uint8_t promotionCodeOf(char letter, int to) {
  const bool white = to >= 0x70;
  switch (letter) {
    case 'n': case 'N': return white ? whiteKnight : blackKnight;
    case 'b': case 'B': return white ? whiteBishop : blackBishop;
    case 'r': case 'R': return white ? whiteRook : blackRook;
    case 'q': case 'Q': return white ? whiteQueen : blackQueen;
    default: return 0;
  }
}

// Reads "O-O", "O-O-O" (from the saved king squares) or a coordinate move such as e7e8q.
TypedMove parseTypedMove(const char* token) {
  TypedMove move{};
  if (token[0] == 'O' && token[1] == '-' && token[2] == 'O') {
    const bool white = savedSide == 1;
    const bool queenSide = token[3] == '-';
    const int rankBase = white ? 0 : 0x70;
    move.from = white ? savedWhiteKing : savedBlackKing;
    move.to = rankBase + (queenSide ? 2 : 6);
    move.castling = queenSide ? 2 : 1;
    return move;
  }
  move.from = (token[0] - 'a') + 16 * (token[1] - '1');
  move.to = (token[2] - 'a') + 16 * (token[3] - '1');
  move.promotion = promotionCodeOf(token[4], move.to);
  return move;
}

// Finds the typed move among the legal generated ones: with its own castle flag, then 1, then 2.
// A move that leaves the own king attacked matches nothing, since playing it corrupts the game.
bool matchTypedMove(const TypedMove& typed, MoveRecord& found) {
  const int flags[3] = {typed.castling, 1, 2};
  for (int flag : flags) {
    findGeneratedMove(typed.from, typed.to, flag, found);
    if (found.from != noMove && !leavesOwnKingAttacked(found)) {
      // The typed letter counts only for a real promotion: e2e4q plays e2e4.
      if (typed.promotion != 0) applyPromotionCode(found, typed.promotion);
      return true;
    }
  }
  return false;
}

// Refuses a move that would leave the undo stack no room for a search; tells whether it may go.
bool gameHasRoom(const char* token) {
  if (hasRoomForGameMove()) return true;
  sendFormatted("Illegal move (game too long): %s", token);
  return false;
}

// Makes a matched move and appends it and its keys to the game record.
void playGameMove(const MoveRecord& move, bool saveKings) {
  gameMoves.push_back(move);
  makeMove(move);
  if (saveKings) saveKingSquares();
  recordGamePosition();
}

// Tells whether the engine plays the side now to move.
bool engineToMove() {
  const int32_t side = engineSide.load();
  return (side == 0 && position.sideToMove == 1) || (side == 1 && position.sideToMove == 0);
}

// The move armed by "ponder": made at once, and the engine ponders on the position after it.
void playArmedMove(const char* token) {
  ponderArmed = 0;
  if (!ponderOff.load()) return;
  if (thinking.load()) {
    stopThinking();
    saveKingSquares();
  }
  MoveRecord found;
  if (!matchTypedMove(parseTypedMove(token), found) || !gameHasRoom(token)) return;
  if (!positionHasKings()) {
    // Nothing can search here: the move is an ordinary game move.
    playGameMove(found, true);
    return;
  }
  pondering = 1;
  playGameMove(found, false);
  receivedGo();
}

// The opponent's move while the engine ponders: a hit lets the search go on as the real one.
void answerPonderedMove(const char* token) {
  const TypedMove typed = parseTypedMove(token);
  bool hit = !gameMoves.empty();
  if (hit) {
    const MoveRecord& predicted = gameMoves.back();
    hit = predicted.from == typed.from && predicted.to == typed.to &&
          predicted.promotion == typed.promotion &&
          (!chess960.load() || predicted.castling == typed.castling);
  }
  if (hit) {
    noteEngineClockStart();   // before the search can end as the engine's own
    pondering = 0;
    if (stopOnPonderHit.load()) receivedMoveNow();
    return;
  }
  stopPondering();
  MoveRecord found;
  if (!matchTypedMove(parseTypedMove(token), found) || !gameHasRoom(token)) return;
  // No pause before the new search: stopPondering has waited for the ponder search's end, and
  // the pause would only run on the engine's clock.
  playGameMove(found, true);
  receivedGo();
}

// A plain move: played when no search of the engine's own move runs, then maybe a search starts.
void playPlainMove(const char* token) {
  if (analyzeMode.load()) {
    stopThinking();
    saveKingSquares();
  }
  if (thinking.load()) return;
  MoveRecord found;
  if (matchTypedMove(parseTypedMove(token), found) && gameHasRoom(token)) {
    playGameMove(found, true);
    checkGameEnd(false);
    if (!xboardMode.load()) printBoard();
  }
  if ((analyzeMode.load() || engineToMove()) && positionHasKings()) signalThinkEvent();
}

}  // namespace

// Plays a typed move, or takes it as the answer to the engine's pondering.
void receivedMove(const char* token) {
  if (!thinking.load()) saveKingSquares();
  if (ponderArmed.load()) {
    playArmedMove(token);
  } else if (pondering.load()) {
    answerPonderedMove(token);
  } else {
    playPlainMove(token);
  }
}
