/*
 * Checks that a quoted command line splits back into its arguments, that a held installer file
 * cannot be changed, and that a detached process receives exactly the arguments given. The fixture
 * copies the running test program into a folder with awkward characters in its name, and that copy
 * plays the installer. Started with --role=record-args, the copy runs a child role instead of the
 * tests and leaves its arguments in a file, from which the test reads them.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "child_roles.h"
#include "core/platform/windows/installer_process.h"

namespace tarnek::win {
namespace {

// Uses the system's own parser, so the quoting is judged by Windows rules and not by a second copy
// of them. The argument array is one block, so a single LocalFree releases it once the strings are
// copied.
std::vector<std::wstring> splitByWindows(const std::wstring& line) {
  int n = 0;
  LPWSTR* args = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::wstring> out;
  for (int i = 0; i < n; ++i) out.emplace_back(args[i]);
  LocalFree(args);
  return out;
}

TEST(InstallerProcess, TheCommandLineSplitsBackIntoTheSameArguments) {
  const std::wstring program = L"C:\\Users\\it's $(x); a\\AppData\\Local\\Temp\\TarnekVPN-Update-1.5.0.exe";
  // The second list holds the hard inputs: an empty argument, which vanishes unless quoted, a
  // final backslash, which would escape a closing quote, and backslashes right before a quote. The
  // empty third list must leave just the program.
  const std::vector<std::wstring> cases[] = {
      {L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/NOCANCEL"},
      {L"with space", L"", L"quote\"inside", L"trailing\\", L"back\\\\slashes\\\"quote", L"tab\there"},
      {},
  };
  for (const auto& args : cases) {
    const std::vector<std::wstring> split = splitByWindows(quotedCommandLine(program, args));
    ASSERT_EQ(split.size(), args.size() + 1);
    EXPECT_EQ(split[0], program);
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(split[i + 1], args[i]) << i;
  }
}

class HeldInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = wintest::makeTempFolder(L"installer");
    // A folder whose name a shell would take apart.
    weird = folder + L"\\it's $(touch x); ok";
    ASSERT_TRUE(CreateDirectoryW(weird.c_str(), nullptr));
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    installer = weird + L"\\TarnekVPN-Update-1.5.0.exe";
    ASSERT_TRUE(CopyFileW(self, installer.c_str(), TRUE));
  }
  void TearDown() override { wintest::removeTree(folder); }

  std::wstring folder, weird, installer;
};

TEST_F(HeldInstallerTest, AHeldFileCannotBeWrittenRenamedOrDeletedAndReadsBackWhole) {
  const std::uintptr_t held = openHeldFile(installer);
  ASSERT_NE(held, 0u);
  // This handle offers to share everything, so the refusal comes from what the held handle does
  // not share.
  HANDLE writer = CreateFileW(installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another handle could write the held installer";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(installer.c_str()));
  EXPECT_FALSE(MoveFileW(installer.c_str(), (weird + L"\\other.exe").c_str()));

  const std::string bytes = wintest::readFileBytes(installer);  // reading is still shared
  std::string read;
  char buffer[65536];
  // The second pass shows that rewinding works: without it the position would still be at the end
  // and nothing would be read.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(rewindHeldFile(held));
    read.clear();
    long long n = 0;
    while ((n = readHeldFile(held, buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<std::size_t>(n));
    // The loop also stops on a negative count. Requiring 0 tells the end of the file from a read
    // error.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(read, bytes);
  }
  closeHeldFile(held);
  EXPECT_TRUE(DeleteFileW(installer.c_str())) << "released once closed";
  EXPECT_EQ(openHeldFile(installer), 0u);
  EXPECT_EQ(readHeldFile(0, buffer, sizeof buffer), -1);
}

TEST_F(HeldInstallerTest, TheHeldInstallerStartsDetachedWithExactlyItsArguments) {
  const std::uintptr_t held = openHeldFile(installer);
  ASSERT_NE(held, 0u);
  const std::wstring out = weird + L"\\args.txt";
  ASSERT_TRUE(startDetachedProcess(installer, {L"--role=record-args", out, L"/VERYSILENT", L"/SUPPRESSMSGBOXES",
                                               L"/NORESTART", L"/NOCANCEL", L"a b;c", L"$(x)'"}));
  // The start reports no handle to wait on, so the test polls for the output file for up to 200 x
  // 50 ms, or 10 seconds. The file can exist before its content is complete, hence the extra
  // pause.
  for (int i = 0; i < 200 && !wintest::fileExists(out); ++i) Sleep(50);
  Sleep(100);
  closeHeldFile(held);
  // The role and the output path are used up by the child; the six remaining arguments come back
  // one per line, with spaces and shell characters unchanged.
  EXPECT_EQ(wintest::readFileBytes(out), "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/NOCANCEL\na b;c\n$(x)'\n");
  EXPECT_FALSE(startDetachedProcess(weird + L"\\missing.exe", {}));
  EXPECT_FALSE(startDetachedProcess(L"", {}));
}

}  // namespace
}  // namespace tarnek::win
