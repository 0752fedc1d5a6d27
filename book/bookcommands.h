// Book commands of the protocol: show, statistics, import, write, add and remove a move.
// Input thread.
#pragma once

void receivedShowBook();
void receivedBookStats();
void receivedImportBook(const char* fileName);
void receivedWriteBook(const char* fileName);
void receivedAddMove(const char* moveText);
void receivedRMMove(const char* moveText);
