// The runtime's I/O result: the pending DOS code of a failed file operation.
//
// A failed file operation does not stop the program: it records its DOS code
// as the pending I/O result. The caller then either tests it (IoResult(),
// which returns the code and clears it) or requires success (CheckIo(), which
// raises the run-time error of a pending code). A failure that is neither
// tested nor checked stays pending; while it is pending, line reads and
// writes do nothing and an open leaves the file closed, so the next tested
// open counts as failed and clears it, and the next checked operation raises
// the run-time error with the old code. Closing and deleting still act while
// a code is pending (a pending code is never overwritten by a later one).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The pending result also holds the DOS name of the file whose operation
// failed (as the program spelled it), kept and cleared with the code, so a
// run-time error raised from it can name the file.

// Returns the pending I/O result (0 for none) and clears it and its file.
int IoResult();
// Raises the run-time error of the pending I/O result, if any, naming its
// file (ErrorFile); the error address is that of the caller.
[[gnu::noinline]] void CheckIo();
// The pending code without clearing it (0 for none).
int PendingIoResult();
// The file of the pending code (empty for none): a copy, since IoResult
// clears it.
std::string PendingIoFile();
// Records the failure of an operation on a file unless one is already
// pending (the first failure, its code and its file, wins).
void SetIoResult(int code, std::string_view dos_name);
// Records a code that a file call handed back instead of recording it
// itself (CreateNewFile, the lock-file calls): the file is the one that call
// failed on, the latest failure of any file operation.
void SetIoResult(int code);
// For the calls that hand back their DOS code: notes the file a non-zero
// code failed on, for SetIoResult(code); "exists" (a lock found taken) is no
// failure and notes nothing. Returns the code.
int NoteFailedFile(std::string_view dos_name, int code);

}  // namespace platform
