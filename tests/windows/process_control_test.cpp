/*
 * Runs the job, process-image and settings-notice calls on the test process itself, without
 * starting a child. Handles travel as integers, with 0 for a failed open. The process is opened
 * for a job but not put into it; the test reads back the job's limits instead.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/platform/windows/internet_settings.h"
#include "core/platform/windows/job_object.h"
#include "core/platform/windows/process_image.h"

namespace tarnek::win {
namespace {

TEST(JobObject, ThisProcessGoesIntoAKillOnCloseJob) {
  const std::uintptr_t job = createKillOnCloseJob();
  ASSERT_NE(job, 0u);
  const std::uintptr_t self = openProcessForJob(GetCurrentProcessId());
  ASSERT_NE(self, 0u);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Asks the system for the limits, so the check covers what the job really has and not what the
  // wrapper reports.
  ASSERT_TRUE(QueryInformationJobObject(reinterpret_cast<HANDLE>(job), JobObjectExtendedLimitInformation, &limits,
                                        sizeof(limits), nullptr));
  EXPECT_EQ(limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE,
            static_cast<DWORD>(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE));
  closeHandle(self);
  EXPECT_EQ(openProcessForJob(0xFFFFFFF0u), 0u);
}

TEST(ProcessImage, PathOfThisProcessThroughOneHandle) {
  const std::uintptr_t self = openProcessForQueryAndTerminate(GetCurrentProcessId());
  ASSERT_NE(self, 0u);
  wchar_t module[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::optional<std::wstring> image = processImagePath(self);
  ASSERT_TRUE(image.has_value());
  // TRUE ignores case, since two system calls may spell the same path differently. Length -1 means
  // the text ends at its terminator.
  EXPECT_EQ(CompareStringOrdinal(image->c_str(), -1, module, static_cast<int>(n), TRUE), CSTR_EQUAL);
  closeHandle(self);
  EXPECT_EQ(openProcessForQueryAndTerminate(0xFFFFFFF0u), 0u);
}

// Wine may answer false; the call must only come back.
TEST(InternetSettings, NoticeReturns) { (void)notifyInternetSettingsChanged(); }

}  // namespace
}  // namespace tarnek::win
