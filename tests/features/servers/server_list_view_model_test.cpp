/*
 * Tests the server list at two levels. The ServerListLogic tests feed plain tables to the
 * functions that pick flags, the best server per city, country groups and load colours. The view
 * model tests run the real list provider and region notifier over a scripted repository, a virtual
 * clock and in-memory settings, and log the callbacks in the order they happen. Answers are queued
 * before make(), because attaching the view model starts the first load; with a delay set, the
 * clock must be advanced before the answer arrives.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "core/async/manual_scheduler.h"
#include "core/di/settings_notifiers.h"
#include "core/l10n/active_locale.h"
#include "features/servers/presentation/server_list_logic.h"
#include "features/servers/presentation/server_list_view_model.h"
#include "support/memory_kv_box.h"

using namespace tarnek;
using tarnek::testing::MemoryKeyValueBox;

namespace {

// The name repeats the id. Premium and latency keep their defaults, so tests that need them set
// them afterwards.
ServerDto server(QString id, QString code, QString country, QString city, double load, QString status = "online") {
  ServerDto s;
  s.id = std::move(id);
  s.name = s.id;
  s.countryCode = std::move(code);
  s.countryName = std::move(country);
  s.city = std::move(city);
  s.loadPercent = load;
  s.status = std::move(status);
  return s;
}

// Reduces servers to their ids in list order, so one comparison checks both which were kept and
// how they were sorted.
QStringList ids(const QVector<ServerDto>& list) {
  QStringList out;
  for (const auto& s : list) out << s.id;
  return out;
}

QStringList countries(const QVector<ServerGroup>& groups) {
  QStringList out;
  for (const auto& g : groups) out << g.countryName;
  return out;
}

// Answers scripted lists (or errors) after `delay` of virtual time.
class ScriptedServers final : public ServerRepository {
 public:
  explicit ScriptedServers(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<QVector<ServerDto>>> getServers(QString sort) override {
    // Logged before any wait, so the size of `sorts` counts requests started, not finished.
    sorts.append(sort);
    // Running out of scripted answers is not an error: the request then succeeds with an empty
    // list.
    Result<QVector<ServerDto>> answer = answers.empty() ? Result<QVector<ServerDto>>(Success{QVector<ServerDto>{}})
                                                        : answers.front();
    // The answer is taken before the sleep, so overlapping requests would get answers in the order
    // they were made.
    if (!answers.empty()) answers.pop_front();
    // With no delay the coroutine does not suspend, and a test can expect the list to be loaded as
    // soon as make() returns.
    if (delay.count() > 0) co_await scheduler_.sleep(delay);
    co_return answer;
  }
  std::deque<Result<QVector<ServerDto>>> answers;
  QStringList sorts;
  Millis delay{0};

 private:
  Scheduler& scheduler_;
};

struct Snack {
  QString text;
  SnackBarController::Kind kind;
};

// The provider, region and settings belong to the fixture and not to the view model, so they
// outlive it. That lets a test destroy one view model and build another over the same state.
class ServerListViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // A view model over the scripted list; `events` logs selections, navigation, moves and snacks.
  std::unique_ptr<ServerListViewModel> make() {
    ServerListDeps deps;
    deps.servers = list.get();
    deps.region = &region;
    // The code is logged exactly as it was passed, so its letter case can be checked as well.
    deps.setSelection = [this](const QString& id, const QString& code) { events << "select " + id + " " + code; };
    // Reads the fixture's flag at the time of the call, so a test can change `connected` without
    // rebuilding the dependencies.
    deps.isConnected = [this] { return connected; };
    // Not a coroutine lambda: its captures live in the view model, which may go mid-switch.
    deps.switchServer = [this](QString code, QString id) { return switchTo(std::move(code), std::move(id)); };
    deps.showSnackBar = [this](const QString& text, SnackBarController::Kind kind) {
      snacks.push_back({text, kind});
      events << "snack " + text;
    };
    auto vm = std::make_unique<ServerListViewModel>();
    // Connected before attach(), so no navigation request from the start of its work onwards is
    // missed.
    QObject::connect(vm.get(), &ServerListViewModel::navigationRequested,
                     [this](const QString& to) { events << "go " + to; });
    vm->attach(std::move(deps));
    return vm;
  }

  // The order of these members matters: the repository refers to the scheduler, and the provider
  // is built from the repository. Destruction runs in reverse, so the provider goes first.
  ManualScheduler scheduler;
  ScriptedServers repository{scheduler};
  std::unique_ptr<ServerListValue> list = makeServerListProvider(repository);
  MemoryKeyValueBox settings;
  SelectedRegionNotifier region{settings};
  bool connected = false;
  // A member coroutine with parameters taken by value: its frame refers to the fixture and not to
  // the view model, so it can finish after the view model is gone.
  QCoro::Task<Result<void>> switchTo(QString code, QString id) {
    events << "switch " + code + " " + id;
    co_await scheduler.sleep(Millis{500});
    // Read after the wait, so the outcome is whatever switchAnswer holds when the 500 ms are over.
    co_return switchAnswer;
  }

  Result<void> switchAnswer = Success<void>{};
  QStringList events;
  std::vector<Snack> snacks;
};

}  // namespace

// Each letter is moved by its distance from A onto the regional indicators that start at U+1F1E6.
// In "US", U is 20 places on, giving U+1F1FA, and S is 18, giving U+1F1F8. Lower case counts as
// upper case, and a code that is not two letters long gives an empty string.
TEST(ServerListLogic, FlagsFromTwoLetterCodes) {
  struct Case {
    QString code;
    QString flag;
  } cases[] = {
      {"US", QString::fromUtf8("🇺🇸")}, {"us", QString::fromUtf8("🇺🇸")}, {"eS", QString::fromUtf8("🇪🇸")},
      {"EU", QString::fromUtf8("🇪🇺")}, {"USA", ""},                      {"", ""},
      {"U", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerListLogic::countryFlag(c.code), c.flag) << c.code.toStdString();
  // A becomes U+1F1E6, a surrogate pair in UTF-16.
  EXPECT_EQ(ServerListLogic::countryFlag("AA").toUcs4(), (QList<uint>{0x1F1E6, 0x1F1E6}));
}

// Being online outranks load, and load decides only between servers of equal standing: an online
// server at 90 beats an offline one at 10. Any status in the table other than "online", the empty
// one included, counts as offline. In the last case the initials compare as M (0x4D), V (0x56), m
// (0x6D), Á (0xC1), which gives the order M, v, m, A.
TEST(ServerListLogic, BestPerCityTable) {
  struct Case {
    const char* name;
    QVector<ServerDto> servers;
    QStringList kept;
  } cases[] = {
      {"online beats a lighter offline one",
       {server("off", "ES", "Spain", "Madrid", 10, "offline"), server("on", "ES", "Spain", "Madrid", 90)},
       {"on"}},
      {"an offline one never replaces an online one",
       {server("on", "ES", "Spain", "Madrid", 90), server("off", "ES", "Spain", "Madrid", 10, "maintenance")},
       {"on"}},
      {"equal loads keep the first",
       {server("a", "ES", "Spain", "Madrid", 40), server("b", "ES", "Spain", "Madrid", 40)},
       {"a"}},
      {"a strictly lower load wins",
       {server("a", "ES", "Spain", "Madrid", 40), server("b", "ES", "Spain", "Madrid", 39.5)},
       {"b"}},
      {"both offline: lower load wins",
       {server("a", "ES", "Spain", "Madrid", 40, "offline"), server("b", "ES", "Spain", "Madrid", 20, "")},
       {"b"}},
      {"city match is exact and cities sort by code unit",
       {server("m", "ES", "Spain", "madrid", 10), server("M", "ES", "Spain", "Madrid", 10),
        server("v", "ES", "Spain", "Valencia", 10), server("A", "ES", "Spain", "Ávila", 10)},
       {"M", "v", "m", "A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(ServerListLogic::bestPerCity(c.servers)), c.kept) << c.name;
}

TEST(ServerListLogic, GroupsByCountryInUtf16Order) {
  // The input is deliberately out of order, and France appears twice so that merging into one
  // group and sorting by city inside it can both be seen.
  const QVector<ServerDto> servers{
      server("1", "DE", "alemania", "Berlin", 10),  server("2", "FR", "France", "Paris", 10),
      server("3", "IE", "Éire", "Dublin", 10),      server("4", "US", "United States", "Miami", 10),
      server("5", "FR", "France", "Lyon", 5),       server("6", "XX", QString::fromUtf8("\uFF21land"), "A", 1),
      server("7", "YY", QString::fromUtf8("😀land"), "B", 1), server("8", "AT", "Austria", "Wien", 10),
  };
  const auto groups = ServerListLogic::groups(servers, std::nullopt);
  // Upper case before lower case, accents after the plain alphabet, and a surrogate pair
  // (0xD83D…) before U+FF21, as UTF-16 code units compare.
  EXPECT_EQ(countries(groups), (QStringList{"Austria", "France", "United States", "alemania", "Éire",
                                            QString::fromUtf8("😀land"), QString::fromUtf8("\uFF21land")}));
  EXPECT_EQ(ids(groups[1].servers), (QStringList{"5", "2"}));  // Lyon before Paris

  // XX and YY belong to neither region, so their groups appear only when there is no filter.
  struct Case {
    std::optional<Region> region;
    QStringList countries;
  } cases[] = {
      {Region::us, {"United States"}},
      {Region::eu, {"Austria", "France", "alemania", "Éire"}},
      {std::nullopt, countries(groups)},
  };
  for (const auto& c : cases) EXPECT_EQ(countries(ServerListLogic::groups(servers, c.region)), c.countries);
  // A filter that matches nothing gives no groups at all, rather than an empty group.
  EXPECT_TRUE(ServerListLogic::groups({server("j", "JP", "Japan", "Tokyo", 1)}, Region::eu).isEmpty());
}

// The lower bound belongs to the band above it: 49.9 still has the first colour, 50 the second,
// 79.9 still the second and 80 the third.
TEST(ServerListLogic, LoadColours) {
  struct Case {
    double load;
    const char* colour;
  } cases[] = {{0, "#43A047"}, {49.9, "#43A047"}, {50, "#FFB300"}, {79.9, "#FFB300"}, {80, "#E53935"}, {100, "#E53935"}};
  for (const auto& c : cases) EXPECT_EQ(ServerListLogic::loadColor(c.load), c.colour) << c.load;
}

TEST_F(ServerListViewModelTest, LoadingThenTheDefaultRegionsList) {
  // A new installation starts with United States: German servers are filtered out.
  repository.answers.push_back(Success{QVector<ServerDto>{server("de1", "DE", "Germany", "Berlin", 10),
                                                          server("ca1", "ca", "Canada", "Toronto", 10)}});
  // The delay keeps the first request open, so the loading state can be seen before the clock
  // moves.
  repository.delay = Millis{100};
  auto vm = make();
  EXPECT_EQ(vm->state(), "loading");
  // A region is already selected here, yet the banner waits until there is a list to describe.
  EXPECT_FALSE(vm->bannerVisible());
  scheduler.advance(Millis{100});
  ASSERT_EQ(vm->state(), "list");
  EXPECT_EQ(repository.sorts, QStringList{"load"});
  EXPECT_TRUE(vm->bannerVisible());
  EXPECT_EQ(vm->bannerText(), QString::fromUtf8("Showing 🇺🇸 United States only"));
  ASSERT_EQ(vm->groups().size(), 1);
  // The United States region also takes in Canada, and the lower-case "ca" matches as well.
  EXPECT_EQ(vm->groups()[0].toMap()["country"].toString(), "Canada");
}

TEST_F(ServerListViewModelTest, CardsCarryTheirTexts) {
  // The region filter is lifted first; the default would hide both German servers.
  region.setRegion(std::nullopt);
  auto eu = server("de1", "de", "Germany", "Berlin", 55);
  eu.isPremium = true;
  eu.latencyEstimateMs = 42;
  repository.answers.push_back(Success{QVector<ServerDto>{eu, server("de2", "DE", "Germany", "Bonn", 12, "offline")}});
  auto vm = make();
  ASSERT_EQ(vm->state(), "list");
  EXPECT_FALSE(vm->bannerVisible());
  const auto groups = vm->groups();
  ASSERT_EQ(groups.size(), 1);
  const auto group = groups[0].toMap();
  EXPECT_EQ(group["country"].toString(), "Germany");
  const auto cards = group["cards"].toList();
  // The offline server still gets a card, since it is the only one in its city. Berlin comes
  // before Bonn because cards are sorted by city.
  ASSERT_EQ(cards.size(), 2);
  const auto berlin = cards[0].toMap();
  EXPECT_EQ(berlin["city"].toString(), "Berlin");
  EXPECT_EQ(berlin["flag"].toString(), QString::fromUtf8("🇩🇪"));
  EXPECT_TRUE(berlin["premium"].toBool());
  EXPECT_TRUE(berlin["online"].toBool());
  EXPECT_EQ(berlin["statusText"].toString(), "Online");
  // A load of 55 falls in the middle band, from 50 up to but not including 80.
  EXPECT_EQ(berlin["loadColor"].toString(), "#FFB300");
  EXPECT_FALSE(berlin["loadText"].toString().isEmpty());
  EXPECT_FALSE(berlin["latencyText"].toString().isEmpty());
  EXPECT_EQ(berlin["accessibleName"].toString(), "Berlin. Online");
  const auto bonn = cards[1].toMap();
  EXPECT_FALSE(bonn["online"].toBool());
  EXPECT_EQ(bonn["statusText"].toString(), "Offline");
  EXPECT_EQ(bonn["loadText"].toString(), "");  // an offline card shows no load
  EXPECT_EQ(bonn["latencyText"].toString(), "");
  EXPECT_EQ(bonn["accessibleName"].toString(), "Bonn. Offline");

  // The list is already loaded, so this shows that the texts are built for the current language
  // when they are read, not fixed when the servers arrived.
  ActiveLocale::instance().setLanguage("es");
  EXPECT_EQ(vm->title(), "Servidores");
  EXPECT_EQ(vm->groups()[0].toMap()["cards"].toList()[1].toMap()["accessibleName"].toString(), "Bonn. Desconectado");
}

TEST_F(ServerListViewModelTest, RegionBannerAndShowAll) {
  region.setRegion(QStringLiteral("eu"));
  repository.answers.push_back(Success{QVector<ServerDto>{server("us1", "US", "United States", "Miami", 10),
                                                          server("de1", "DE", "Germany", "Berlin", 10)}});
  auto vm = make();
  ASSERT_EQ(vm->state(), "list");
  EXPECT_TRUE(vm->bannerVisible());
  EXPECT_EQ(vm->bannerText(), QString::fromUtf8("Showing 🇪🇺 Europe only"));
  ActiveLocale::instance().setLanguage("es");
  EXPECT_EQ(vm->bannerText(), QString::fromUtf8("Mostrando solo 🇪🇺 Europa"));
  EXPECT_EQ(vm->showAllLabel(), "Ver todas");
  ASSERT_EQ(vm->groups().size(), 1);

  // Only one answer was scripted, and a new request would bring back an empty list. The two groups
  // below therefore come from the servers already held, with the filter removed.
  vm->showAll();
  EXPECT_EQ(region.state(), std::nullopt);
  // Having no region is stored as an explicit marker and not as a missing entry.
  EXPECT_EQ(settings.getText("selected_region"), QString("__auto__"));
  EXPECT_FALSE(vm->bannerVisible());
  EXPECT_EQ(vm->groups().size(), 2);
  EXPECT_TRUE(events.isEmpty());  // no preference touched, no reconnect, no navigation

  // The region is changed here without going through the view model, and the banner must still
  // follow it.
  region.setRegion(QStringLiteral("us"));
  EXPECT_EQ(vm->bannerText(), QString::fromUtf8("Mostrando solo 🇺🇸 Estados Unidos"));
}

// An empty answer and a filter that removes every server end in the same state. The banner stays
// hidden even in the cases where a region is set.
TEST_F(ServerListViewModelTest, EmptyStates) {
  struct Case {
    const char* name;
    std::optional<QString> region;
    QVector<ServerDto> servers;
  } cases[] = {
      {"empty list", std::nullopt, {}},
      {"nothing in Europe", QString("eu"), {server("us1", "US", "United States", "Miami", 10)}},
      {"unknown countries in a region", QString("us"), {server("jp", "JP", "Japan", "Tokyo", 10)}},
  };
  for (const auto& c : cases) {
    region.setRegion(c.region);
    repository.answers.push_back(Success{c.servers});
    // The view model dies at the end of each round, which makes the provider drop its list. The
    // next make() therefore loads the answer queued for its own case.
    auto vm = make();
    EXPECT_EQ(vm->state(), "empty") << c.name;
    EXPECT_FALSE(vm->bannerVisible()) << c.name;
    EXPECT_EQ(vm->emptyTitle(), "No servers available");
    EXPECT_EQ(vm->emptyMessage(), "Pull down or tap refresh to reload the list.");
  }
}

TEST_F(ServerListViewModelTest, ErrorRetryAndRefreshKeepsTheList) {
  // The three answers are used up in order by the first load, the retry and the refresh.
  repository.answers.push_back(Failure{AppError("NETWORK_ERROR", "offline")});
  repository.answers.push_back(Success{QVector<ServerDto>{server("a", "US", "United States", "Miami", 10)}});
  repository.answers.push_back(Success{QVector<ServerDto>{server("b", "US", "United States", "Denver", 10)}});
  repository.delay = Millis{100};
  auto vm = make();
  scheduler.advance(Millis{100});
  ASSERT_EQ(vm->state(), "error");
  EXPECT_EQ(vm->error()["code"].toString(), "NETWORK_ERROR");
  EXPECT_EQ(vm->error()["message"].toString(), "offline");

  vm->refresh();  // retry
  // After a failure there is no earlier list to keep on screen, so the retry goes back to loading,
  // unlike the refresh further down.
  EXPECT_EQ(vm->state(), "loading");
  scheduler.advance(Millis{100});
  ASSERT_EQ(vm->state(), "list");

  vm->refresh();
  EXPECT_EQ(vm->state(), "list");  // the previous list stays meanwhile
  EXPECT_EQ(vm->groups()[0].toMap()["cards"].toList()[0].toMap()["id"].toString(), "a");
  scheduler.advance(Millis{100});
  EXPECT_EQ(vm->groups()[0].toMap()["cards"].toList()[0].toMap()["id"].toString(), "b");
  // One request for make() and one for each refresh() call.
  EXPECT_EQ(repository.sorts.size(), 3);
}

TEST_F(ServerListViewModelTest, DiscardedWhenNoScreenWatches) {
  repository.answers.push_back(Success{QVector<ServerDto>{server("a", "US", "United States", "Miami", 10)}});
  { auto vm = make(); }
  // The view model was the list's only watcher, so destroying it releases the provider and throws
  // the loaded value away.
  EXPECT_FALSE(list->isWatched());
  EXPECT_FALSE(list->snapshot().value.has_value());
  // The queue is empty by now, so this load returns no servers; only the number of requests
  // matters here.
  auto again = make();  // watched anew: fetched again
  EXPECT_EQ(repository.sorts.size(), 2);
}

TEST_F(ServerListViewModelTest, ChoosingWhileDisconnectedStoresAndGoesHome) {
  repository.answers.push_back(Success{QVector<ServerDto>{server("mia", "us", "United States", "Miami", 10),
                                                          server("off", "US", "United States", "Denver", 5, "offline")}});
  auto vm = make();
  vm->select("mia");
  // Without a connection nothing has to be moved, so the choice is confirmed at once, before going
  // home, and no "switch" is logged. The code is passed on as the server gave it, in lower case.
  EXPECT_EQ(events, (QStringList{"select mia us", "snack Server: Miami", "go /"}));
  EXPECT_EQ(snacks.at(0).kind, SnackBarController::Kind::success);
  EXPECT_EQ(region.state(), QString("us"));  // the stored region is left alone

  events.clear();
  vm->select("off");  // offline cards are disabled
  // An id that is not in the list is ignored without a message.
  vm->select("nope");
  EXPECT_TRUE(events.isEmpty());
}

// With a connection up, the choice is stored and the screen goes home before the switch has
// finished. The snack waits for the result, so it can report either the new server or the error's
// message.
TEST_F(ServerListViewModelTest, ChoosingWhileConnectedMovesTheTunnel) {
  struct Case {
    const char* name;
    Result<void> answer;
    QString snack;
    SnackBarController::Kind kind;
  } cases[] = {
      {"moved", Success<void>{}, "Server: Miami", SnackBarController::Kind::success},
      {"refused", Failure{AppError("NOT_CONNECTED", "No active connection")}, "No active connection",
       SnackBarController::Kind::error},
  };
  for (const auto& c : cases) {
    // The fixture is shared by both rounds, so the logs of the first must be cleared before the
    // second.
    events.clear();
    snacks.clear();
    connected = true;
    switchAnswer = c.answer;
    repository.answers.push_back(Success{QVector<ServerDto>{server("mia", "US", "United States", "Miami", 10)}});
    auto vm = make();
    vm->select("mia");
    // The switch has started but is asleep on the virtual clock, so it is already logged while its
    // outcome is still open.
    EXPECT_EQ(events, (QStringList{"select mia US", "go /", "switch US mia"})) << c.name;
    EXPECT_TRUE(snacks.empty());
    scheduler.advance(Millis{500});
    ASSERT_EQ(snacks.size(), 1u) << c.name;
    EXPECT_EQ(snacks[0].text, c.snack);
    EXPECT_EQ(snacks[0].kind, c.kind);
  }
}

TEST_F(ServerListViewModelTest, AMoveThatEndsAfterTheListIsGoneShowsNothing) {
  connected = true;
  repository.answers.push_back(Success{QVector<ServerDto>{server("mia", "US", "United States", "Miami", 10)}});
  auto vm = make();
  vm->select("mia");
  // Destroys the view model while the switch is still waiting. The fixture's coroutine finishes
  // when the clock advances, and its successful result must not produce a snack.
  vm.reset();
  scheduler.advance(Millis{500});
  EXPECT_TRUE(snacks.empty());
}
