/*
 * Starts sleeper children and ends them through a job or a process handle, then checks how bad ids
 * and empty handles are refused. Two handles refer to each child: the one from startChildRole,
 * used to watch it end, and one opened by process id through the functions under test. The second
 * is closed on its own, which does not affect the first.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>

#include "child_roles.h"
#include "core/platform/windows/internet_settings.h"
#include "core/platform/windows/job_object.h"
#include "core/platform/windows/process_image.h"

namespace tarnek::win {
namespace {

std::wstring lowered(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The child role runs this same program, so this path is also the image expected for a child.
std::wstring ownImagePath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::wstring(self, n);
}

TEST(JobObject, AChildInTheKillOnCloseJobEndsWhenTheJobHandleCloses) {
  const std::uintptr_t job = createKillOnCloseJob();
  ASSERT_NE(job, 0u);
  void* child = wintest::startChildRole(L"sleeper", {});
  ASSERT_NE(child, nullptr);
  const std::uintptr_t process = openProcessForJob(GetProcessId(static_cast<HANDLE>(child)));
  ASSERT_NE(process, 0u);
  ASSERT_TRUE(assignProcessToJob(job, process));
  // A job keeps its member without this handle, so from here on closing the job is what should end
  // the child.
  closeHandle(process);
  // Here the timeout is the pass: the child still runs after 200 ms, so its end below can be put
  // down to closing the job.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(child), 200), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the child ended before the job closed";

  closeHandle(job);
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(child), 10000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the child outlived the job";
  wintest::waitChild(child, 0);
}

TEST(JobObject, RefusesWhatCannotBeAssigned) {
  EXPECT_EQ(openProcessForJob(0xFFFFFFF0u), 0u);
  const std::uintptr_t job = createKillOnCloseJob();
  ASSERT_NE(job, 0u);
  // 0 is what a failed open returns, so a caller that passes it on unchecked gets false.
  EXPECT_FALSE(assignProcessToJob(job, 0));
  closeHandle(job);
  closeHandle(0);  // closing "none" does nothing
}

TEST(ProcessImage, ReadsOurChildsImageAndEndsItThroughTheSameHandle) {
  void* child = wintest::startChildRole(L"sleeper", {});
  ASSERT_NE(child, nullptr);
  const std::uintptr_t process = openProcessForQueryAndTerminate(GetProcessId(static_cast<HANDLE>(child)));
  ASSERT_NE(process, 0u);
  const std::optional<std::wstring> image = processImagePath(process);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(lowered(*image), lowered(ownImagePath()));

  // The handle used to read the image also ends the process. Opening the id a second time could
  // reach another process if the id had been reused in between.
  EXPECT_TRUE(terminateProcess(process));
  // Termination completes asynchronously, so the exit code is read after this wait; before it, the
  // code could still say that the process is active.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(child), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(child), &code);
  EXPECT_EQ(code, 1u);
  closeHandle(process);
  wintest::waitChild(child, 0);
}

TEST(ProcessImage, AWrongProcessIdIsRefused) {
  EXPECT_EQ(openProcessForQueryAndTerminate(0xFFFFFFF0u), 0u);
  EXPECT_EQ(openProcessForQueryAndTerminate(0u), 0u);
  EXPECT_FALSE(processImagePath(0).has_value());
}

// The notice is made and its answer reported; Wine answers false, which callers tolerate.
TEST(InternetSettings, TheChangeNoticeRunsAndReportsItsAnswer) {
  const bool answered = notifyInternetSettingsChanged();
  RecordProperty("InternetSetOptionW", answered ? "true" : "false");
  std::printf("InternetSetOptionW answered %s\n", answered ? "true" : "false");
  SUCCEED();
}

}  // namespace
}  // namespace tarnek::win
