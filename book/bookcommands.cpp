// Book commands and the text-book import as the console reaches them. Input thread.
// Until the book commands exist these entry points accept their token and do nothing.
#include "engine/engine.h"

void receivedShowBook() {}

void receivedBookStats() {}

void receivedImportBook(const char* fileName) { (void)fileName; }

void receivedWriteBook(const char* fileName) { (void)fileName; }

void receivedAddMove(const char* moveText) { (void)moveText; }

void receivedRMMove(const char* moveText) { (void)moveText; }
