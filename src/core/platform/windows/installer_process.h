#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnek::win {

// A downloaded installer held open between its last check and its start. Handles travel as
// integers; 0 is "none".

// Opens the file for reading, sharing reading only: while the handle is open nobody can write,
// rename or delete it. 0 when it cannot be opened.
std::uintptr_t openHeldFile(const std::wstring& path);
// Reads up to `size` bytes at the handle's position: the count, 0 at the end, -1 on error.
long long readHeldFile(std::uintptr_t handle, void* buffer, unsigned long size);
// Back to the first byte.
bool rewindHeldFile(std::uintptr_t handle);
void closeHeldFile(std::uintptr_t handle);

// A command line that CommandLineToArgvW splits back into `program` followed by `arguments`.
std::wstring quotedCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Starts `program` directly (CreateProcessW with the application name, never a shell), detached
// from the client: DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB, no
// handles inherited. The child's handles are closed at once; nobody waits for it. False when it
// could not be started.
bool startDetachedProcess(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace tarnek::win
