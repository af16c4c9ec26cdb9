/*
 * Wraps the job-object calls that tie other processes to the lifetime of a job handle. The usual
 * order is to create the job, open a process by id, assign it, then close the process handle while
 * the job handle stays open.
 */
#include "core/platform/windows/job_object.h"

#include <windows.h>

namespace tarnek::win {

namespace {
HANDLE asHandle(std::uintptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

std::uintptr_t createKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return 0;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // A job without this limit would not end its processes on close, so it is discarded rather than
  // returned.
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    CloseHandle(job);
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(job);
}

std::uintptr_t openProcessForJob(unsigned long pid) {
  // AssignProcessToJobObject needs exactly these two rights on the process.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_SET_QUOTA, FALSE, pid);
  return reinterpret_cast<std::uintptr_t>(process);
}

bool assignProcessToJob(std::uintptr_t job, std::uintptr_t process) {
  return AssignProcessToJobObject(asHandle(job), asHandle(process)) != 0;
}

void closeHandle(std::uintptr_t handle) {
  if (handle) CloseHandle(asHandle(handle));
}

}  // namespace tarnek::win
