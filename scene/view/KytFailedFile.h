#pragma once
// The frame writers' clean-up after a file that failed half way.

// Removes the file a failed frame left half written, so that no picture whose header claims
// more than it holds stays behind. A device or other special file named as the output (a
// terminal, /dev/full) is only ever written to, never removed.
void KytRemoveFailedFile(const char* fileName);
