#include <gtest/gtest.h>

#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;

TEST(PlatformSecureKeyStorage, PrefixesEveryKey) {
  tarnek::testing::MemorySecureStore store;
  PlatformSecureKeyStorage keys(store);
  ASSERT_TRUE(tarnek::testing::waitFor(keys.write("device_id", "d-1")).isSuccess());
  EXPECT_EQ(store.entries.value("tarnek_device_id"), "d-1");
  store.entries.insert("device_id", "plain");
  EXPECT_EQ(tarnek::testing::waitFor(keys.read("device_id")).value().value(), "d-1");
  ASSERT_TRUE(tarnek::testing::waitFor(keys.remove("device_id")).isSuccess());
  EXPECT_FALSE(store.entries.contains("tarnek_device_id"));
  EXPECT_TRUE(store.entries.contains("device_id"));
  store.failing = true;
  EXPECT_TRUE(tarnek::testing::waitFor(keys.read("x")).isFailure());
}

#include "support/memory_kv_box.h"

TEST(MemoryKeyValueBox, ClosedBoxThrowsOnReadAndFailsWrites) {
  tarnek::testing::MemoryKeyValueBox box;
  box.open = false;
  EXPECT_THROW(box.getText("locale"), AppError);
  EXPECT_EQ(box.putText("a", "b").error().code(), "BOX_NOT_OPEN");
}
