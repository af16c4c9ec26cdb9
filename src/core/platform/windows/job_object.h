#pragma once

#include <cstdint>

namespace tarnek::win {

// Handles travel as integers so portable code can hold them; 0 is "none".

// A job object whose processes all end when its last handle closes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE); 0 when it cannot be made. The caller keeps it open for
// the life of the process.
std::uintptr_t createKillOnCloseJob();

// The process opened with terminate and set-quota rights (not inheritable); 0 on failure.
std::uintptr_t openProcessForJob(unsigned long pid);

// AssignProcessToJobObject; the process handle stays open.
bool assignProcessToJob(std::uintptr_t job, std::uintptr_t process);

void closeHandle(std::uintptr_t handle);

}  // namespace tarnek::win
