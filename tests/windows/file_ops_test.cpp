/*
 * Exercises file locking, replacement, atomic writing, flushing, whole-file reading and folder
 * creation against real files, and the ProgramData lookup against the process environment. The
 * fixture makes a temporary folder for each test and removes it afterwards, so the tests share no
 * files. The first lock test also needs a second process: it starts a child role, and the two
 * signal each other through marker files. Checks on which later steps rest use ASSERT, which
 * leaves the test body at once; the others use EXPECT and go on.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "child_roles.h"
#include "core/platform/windows/file_ops.h"

namespace tarnek::win {
namespace {

using wintest::fileExists;
using wintest::readFileBytes;
using wintest::writeFileBytes;

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = wintest::makeTempFolder(L"files");
    // A fatal failure here makes GoogleTest skip the test body. Without it, at(L"busy") on an
    // empty folder name would give \busy, at the root of the current drive.
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { wintest::removeTree(folder_); }
  std::wstring at(const std::wstring& name) const { return folder_ + L"\\" + name; }

  std::wstring folder_;
};

// Polls until the path exists or ms milliseconds of sleep have been added up. Sleeps are counted,
// not clock time, so the real wait can be longer: 15000 allows 750 sleeps of 20 ms. The check
// after the loop catches a file that appears during the last sleep, and with ms = 0 it is the only
// check.
bool waitForFile(const std::wstring& path, unsigned long ms) {
  for (unsigned long waited = 0; waited < ms; waited += 20) {
    if (fileExists(path)) return true;
    Sleep(20);
  }
  return fileExists(path);
}

TEST_F(WindowsFiles, ASecondProcessWaitsForTheLockAndGetsItWhenReleased) {
  const std::wstring lockPath = at(L"store.lock");
  const std::wstring busy = at(L"busy");
  const std::wstring acquired = at(L"acquired");
  FileLockHandle held = lockFileExclusive(lockPath, {});
  ASSERT_NE(held.handle, nullptr) << "error " << held.errorCode;

  // The lock is already held when the child starts, so the child has to find it taken and cannot
  // win it by being first.
  void* child = wintest::startChildRole(L"lock-waiter", {lockPath, busy, acquired});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(waitForFile(busy, 15000)) << "the second process never found the lock taken";
  // An absence cannot be waited for, so the child gets 300 ms in which a lock that did not exclude
  // it would let the acquired marker appear.
  Sleep(300);
  EXPECT_FALSE(fileExists(acquired)) << "the second process got the lock while it was held";

  unlockFile(held, lockPath, false);
  EXPECT_EQ(held.handle, nullptr);
  // Waiting for the child to exit comes before the check for its marker, so that check needs no
  // polling.
  EXPECT_EQ(wintest::waitChild(child, 15000), 0);
  EXPECT_TRUE(fileExists(acquired));
  EXPECT_EQ(readFileBytes(lockPath), "") << "the lock file carries no data";
}

TEST_F(WindowsFiles, ALockFileLeftWithBytesIsEmptiedAndReleaseCanDeleteIt) {
  const std::wstring lockPath = at(L"old.lock");
  ASSERT_TRUE(writeFileBytes(lockPath, "left by a crash"));
  bool toldBusy = false;
  // Nobody else holds this lock, so the callback for a busy lock must not run and toldBusy stays
  // false.
  FileLockHandle held = lockFileExclusive(lockPath, [&] { toldBusy = true; });
  ASSERT_NE(held.handle, nullptr);
  EXPECT_FALSE(toldBusy);
  EXPECT_EQ(readFileBytes(lockPath), "");
  unlockFile(held, lockPath, true);
  EXPECT_FALSE(fileExists(lockPath));
  unlockFile(held, lockPath, true);  // releasing twice does nothing
}

TEST_F(WindowsFiles, ReplaceLeavesTheNewBytesOrKeepsTheOld) {
  const std::wstring target = at(L"box.kv");
  const std::wstring incoming = at(L"box.kvsc");
  ASSERT_TRUE(writeFileBytes(target, "old"));
  ASSERT_TRUE(writeFileBytes(incoming, "new content"));
  const FileOutcome replaced = replaceFile(incoming, target);
  ASSERT_TRUE(replaced.ok) << "error " << replaced.errorCode;
  EXPECT_EQ(readFileBytes(target), "new content");
  // A replace moves the incoming file rather than copying it, so its old name must be gone.
  EXPECT_FALSE(fileExists(incoming));

  // A read-only target refuses the replace and keeps its bytes.
  ASSERT_TRUE(writeFileBytes(incoming, "newer"));
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const FileOutcome refused = replaceFile(incoming, target);
  EXPECT_FALSE(refused.ok);
  // A refusal has to carry a system error code and leave both files as they were, so the caller
  // still has the old content and the new.
  EXPECT_NE(refused.errorCode, 0u);
  EXPECT_EQ(readFileBytes(target), "new content");
  EXPECT_EQ(readFileBytes(incoming), "newer");
}

TEST_F(WindowsFiles, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const std::wstring target = at(L"secure_store.dat");
  ASSERT_TRUE(writeFileBytes(target, "previous"));
  // The NUL at offset 12345 is data: a writer that treated the buffer as text would stop there
  // instead of writing all 300000 bytes.
  std::string big(300000, 'x');
  big[12345] = '\0';
  const FileOutcome written = writeFileAtomically(target, reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
  ASSERT_TRUE(written.ok) << "error " << written.errorCode;
  EXPECT_EQ(readFileBytes(target), big);

  // Only the target is left in the folder.
  WIN32_FIND_DATAW entry;
  // The wildcard also lists "." and "..", which have the directory attribute and are not counted.
  // FindFirstFileW already fills in the first entry, hence the do-while.
  HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  EXPECT_EQ(files, 1);

  // Into a missing folder: a failure with the system's code, nothing written.
  const FileOutcome missing = writeFileAtomically(at(L"no\\such\\file"), reinterpret_cast<const std::uint8_t*>("a"), 1);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.errorCode, 0u);
}

TEST_F(WindowsFiles, FlushesADescriptorAndRefusesABadOne) {
  const std::wstring path = at(L"flush.bin");
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fputs("frame", f);
  // fputs leaves the text in the C runtime's buffer. fflush hands it to the system first, because
  // flushing the descriptor does not reach that buffer.
  std::fflush(f);
  EXPECT_TRUE(flushDescriptor(_fileno(f)));
  std::fclose(f);
  EXPECT_FALSE(flushDescriptor(-1));
}

TEST_F(WindowsFiles, ReadsWholeFilesButNotFoldersOrMissingOnes) {
  const std::wstring path = at(L"data.bin");
  // The explicit length keeps the NUL and the "b"; built from the bare literal, the string would
  // end after "a" with a size of 1.
  ASSERT_TRUE(writeFileBytes(path, std::string("a\0b", 3)));
  auto bytes = readWholeFile(path);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 3u);
  EXPECT_FALSE(readWholeFile(folder_).has_value());
  EXPECT_FALSE(readWholeFile(at(L"missing")).has_value());
  EXPECT_FALSE(isReparsePoint(path));
}

TEST_F(WindowsFiles, EnsureFolderMakesParentsAndRefusesAFile) {
  const std::wstring nested = at(L"a\\b\\c");
  EXPECT_TRUE(ensureFolder(nested));
  // The first call has to create a, a\b and a\b\c. The second finds them there and must still
  // report success.
  EXPECT_TRUE(ensureFolder(nested));
  const std::wstring file = at(L"plain");
  ASSERT_TRUE(writeFileBytes(file, "x"));
  EXPECT_FALSE(ensureFolder(file));
  EXPECT_FALSE(ensureFolder(L""));
}

TEST(WindowsPaths, ProgramDataComesFromTheEnvironmentWithAFallback) {
  wchar_t saved[MAX_PATH + 1];
  // The call returns the length without the terminator, and 0 for a missing or empty variable, so
  // had decides below whether the old value is put back or the variable removed.
  const DWORD had = GetEnvironmentVariableW(L"ProgramData", saved, MAX_PATH + 1);
  SetEnvironmentVariableW(L"ProgramData", L"D:\\Datos");
  EXPECT_EQ(programDataFolder(), L"D:\\Datos");
  SetEnvironmentVariableW(L"ProgramData", nullptr);
  EXPECT_EQ(programDataFolder(), L"C:\\ProgramData");
  // An empty value is a different state from the deleted variable tested above, but must lead to
  // the same fallback.
  SetEnvironmentVariableW(L"ProgramData", L"");
  EXPECT_EQ(programDataFolder(), L"C:\\ProgramData");
  SetEnvironmentVariableW(L"ProgramData", had ? saved : nullptr);
}

}  // namespace
}  // namespace tarnek::win
