// Settings values: written once at start-up by readSettings, read-only afterwards by every
// subsystem.
#pragma once

#include <cstdint>

extern uint32_t nHashTables;
extern uint32_t nPawnTables;
extern uint32_t hashMask;
extern uint32_t pawnTableMask;
extern int32_t pawnValue, knightValue, bishopValue, rookValue, queenValue;
extern int32_t endgameMaterial;
extern int32_t rookOn7th, pairOfBishops, activeBishop, doublePawn, isolatedPawn, outpost;
extern int32_t centerPawn, weakSquare, unprotectedPawn, blockedCPawn, uncastledKing;
extern int32_t noShortCastling, noLongCastling, missingFianchettoBishop, rightToMove;
extern int32_t centeredKing, kingFarFromPassedPawn, rookBehindPassedPawn, rookAgainstNoRook;
extern int32_t QNagainstQB, blockedCenterPawn, backstandingPawn, trappedBishop, narrowedRook;
extern int32_t trappedRook, badBishop, rookOnOpenLine, rookOnHalfOpenLine, doubledRooks;
extern int32_t centerControl, spaceAdvantage, pawnStormValue;
extern int32_t aspirationWindow, maxCompensation, maxExtensions, fewMovesExtValue1;
extern int32_t fewMovesExtValue2, selectivity1, selectivity2, quickPlay;
extern int32_t TBdistance, TBCacheSize;
constexpr int pathBufferSize = 256;
extern char TBPath[pathBufferSize];
extern char bookFile[pathBufferSize];
extern int32_t considerPonderTime;
extern int32_t weightA, weightB, weightC, weightD, weightE, weightF, weightG;
extern int32_t showCurrentMove;
extern int32_t resignValue;

// Reads settings.ini from the working directory once at start-up; main thread.
void readSettings();
// Puts every setting, both path texts and both masks back to the built-in defaults.
void resetSettings();

// Reads a decimal integer as atoi does (blanks, sign, digits up to the first other character,
// 0 without digits), saturated to the 32-bit range instead of overflowing.
int32_t parseInteger(const char* text);
