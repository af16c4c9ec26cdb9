/*
 * Round-trips string and binary values through the current user's registry and creates, reads and
 * overwrites a shortcut file. The registry fixture deletes the test key before and after each
 * test, so a run that was cut short cannot influence the next. One value is written with the plain
 * registry API, to store a form that the round trip does not cover.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/platform/windows/startup_entry.h"

namespace tarnek::win {
namespace {

// A key of this test's own under HKEY_CURRENT_USER, removed before and after.
class StartupEntryTest : public ::testing::Test {
 protected:
  const std::wstring subkey = L"Software\\TarnekVPN-tests\\StartupEntry";
  // Deletes the parent key with all below it. The result is ignored because the key is normally
  // not there.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TarnekVPN-tests"); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TarnekVPN-tests"); }
};

TEST_F(StartupEntryTest, StringAndBinaryValuesRoundTripAndDeleteWithTheirKeyCreatedOnDemand) {
  // SetUp removed the key, so this reads from a missing key, and the write that follows has to
  // create it.
  EXPECT_FALSE(readUserString(subkey, L"TarnekVPN").has_value());
  // The quotes are part of the value and must survive, since the path contains a space.
  const std::wstring run = L"\"C:\\Program Files\\TarnekVPN\\tarnekvpn.exe\"";
  ASSERT_TRUE(writeUserString(subkey, L"TarnekVPN", run));
  EXPECT_EQ(readUserString(subkey, L"TarnekVPN"), run);

  // The zero bytes are data: all 12 must come back, where handling them as text would stop after
  // the first.
  const std::vector<unsigned char> approved = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(writeUserBinary(subkey, L"Approved", approved));
  EXPECT_EQ(readUserBinary(subkey, L"Approved"), approved);

  // A value of the other type reads as absent.
  EXPECT_FALSE(readUserBinary(subkey, L"TarnekVPN").has_value());
  EXPECT_FALSE(readUserString(subkey, L"Approved").has_value());

  EXPECT_TRUE(deleteUserValue(subkey, L"TarnekVPN"));
  EXPECT_FALSE(readUserString(subkey, L"TarnekVPN").has_value());
  // Deleting what is not there (value or whole key) is no failure.
  EXPECT_TRUE(deleteUserValue(subkey, L"TarnekVPN"));
  EXPECT_TRUE(deleteUserValue(subkey + L"\\Missing", L"TarnekVPN"));
}

TEST_F(StartupEntryTest, AStringStoredWithoutItsTerminatorStillReadsWhole) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring bare = L"C:\\TarnekVPN\\tarnekvpn.exe";
  // The size leaves out the terminator: 26 characters are stored as 52 bytes, not 54. A reader
  // that always dropped the last character would lose the final "e".
  RegSetValueExW(key, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.c_str()), DWORD(bare.size() * sizeof(wchar_t)));
  RegCloseKey(key);
  EXPECT_EQ(readUserString(subkey, L"Bare"), bare);
}

TEST(StartupShortcut, PointsAtTheProgramAndIsOverwritten) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // GetTempPathW returns a path that ends in a backslash, so the folder name is appended directly.
  const std::wstring folder = std::wstring(temp) + L"tarnek startup test";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring link = folder + L"\\TarnekVPN.lnk";
  // Removes a link left by an earlier run, so the file found below was made by this call.
  DeleteFileW(link.c_str());
  const std::wstring target = L"C:\\windows\\system32\\notepad.exe";
  ASSERT_TRUE(createShortcut(link, target));
  EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
  const auto read = shortcutTarget(link);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(CompareStringOrdinal(read->c_str(), -1, target.c_str(), -1, TRUE), CSTR_EQUAL);

  const std::wstring other = L"C:\\windows\\system32\\cmd.exe";
  // The same link path is used again, so the shortcut must now give cmd.exe and nothing of
  // notepad.exe.
  ASSERT_TRUE(createShortcut(link, other));
  const auto again = shortcutTarget(link);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(CompareStringOrdinal(again->c_str(), -1, other.c_str(), -1, TRUE), CSTR_EQUAL);
  EXPECT_FALSE(shortcutTarget(folder + L"\\missing.lnk").has_value());
  DeleteFileW(link.c_str());
  // RemoveDirectoryW removes only an empty folder, so the link has to be deleted first.
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace tarnek::win
