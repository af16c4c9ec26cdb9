/*
 * Checks an object that is created on first use, with a failure remembered like a success, and
 * settings objects that read their state from a key-value box when constructed and write changes
 * back to it.
 */
#include <gtest/gtest.h>

#include "core/di/provider.h"
#include "core/di/settings_notifiers.h"
#include "support/memory_kv_box.h"

using namespace tarnek;

TEST(Provider, CreatesOnceAndAFailureStaysFailed) {
  int calls = 0;
  Provider<int> ok([&] {
    ++calls;
    return std::make_unique<int>(7);
  });
  EXPECT_FALSE(ok.created());
  EXPECT_EQ(ok.get(), 7);
  // Equal addresses show that one instance is shared and not an equal copy.
  EXPECT_EQ(&ok.get(), &ok.get());
  EXPECT_EQ(calls, 1);

  int attempts = 0;
  Provider<int> failing([&]() -> std::unique_ptr<int> {
    ++attempts;
    throw AppError("BOX_NOT_OPEN", "x");
  });
  EXPECT_THROW(failing.get(), AppError);
  // The second call throws the error again without running the factory.
  EXPECT_THROW(failing.get(), AppError);
  EXPECT_EQ(attempts, 1) << "no automatic retry";
  EXPECT_TRUE(failing.failed());
}

TEST(SettingsNotifiers, InitialStatesAndWrites) {
  tarnek::testing::MemoryKeyValueBox settings;
  EXPECT_EQ(SelectedRegionNotifier(settings).state(), QString("us")) << "never written: us, not automatic";
  settings.values["selected_region"] = QString("__auto__");
  // A temporary is built for each check because the state is read at construction. The "__auto__"
  // text stands for no region, which keeps that choice apart from a key that was never written.
  EXPECT_FALSE(SelectedRegionNotifier(settings).state());
  settings.values["theme_mode"] = QString("Dark");
  EXPECT_EQ(ThemeModeNotifier(settings).state(), ThemeMode::system) << "case matters";
  EXPECT_EQ(LocaleNotifier(settings).state(), "es");

  SelectedRegionNotifier region(settings);
  region.setRegion(std::nullopt);
  EXPECT_EQ(settings.values.value("selected_region").toString(), "__auto__");
  region.setRegion(QString("eu"));
  EXPECT_EQ(region.state(), QString("eu"));
  LocaleNotifier locale(settings);
  locale.setLocale("en");
  EXPECT_EQ(settings.values.value("locale").toString(), "en");
  EXPECT_EQ(LocaleNotifier(settings).state(), "en");

  settings.open = false;
  EXPECT_THROW(ThemeModeNotifier{settings}, AppError) << "a closed box fails the creation";
}
