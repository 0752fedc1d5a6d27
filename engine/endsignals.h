// The ending signals, SIGTERM and SIGHUP: taken by a thread of their own, which removes what the
// process leaves behind before the signal ends it.
#pragma once

// Blocks the ending signals in every thread and starts the thread that waits for them. A signal
// ignored at start (SIGHUP under nohup) stays ignored. Start-up, before any other thread exists.
void watchEndingSignals();
