/*
 * Checks what the usage page and the reserve card show, at two levels. The plain functions
 * dialLook, usageDetailRows, meterLine, throttleText and reserveLook are called with hand-made
 * DTOs and their texts and colours compared. The view models are then attached to providers that
 * read from scripted repositories. Time moves only when a test moves the ManualScheduler, so a
 * test can stop between a request and its answer. Both providers also take the harness's settled
 * broadcast, which the wallet test uses to trigger re-fetches.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "core/utils/format.h"
#include "features/bandwidth/presentation/bandwidth_view_model.h"
#include "features/wallet/presentation/reserve_card_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

const AppLocalizations& en() { return AppLocalizations::english(); }

// An absent percent stands for a plan without a limit, which has its own colour and an infinity
// sign in the centre.
struct DialCase {
  std::optional<double> percent;
  const char* colour;
  const char* centre;
};
// GoogleTest finds this overload by argument lookup and uses it to name the parameter in failure
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const DialCase& c, std::ostream* os) { *os << (c.percent ? std::to_string(*c.percent) : "absent"); }

class Dial : public ::testing::TestWithParam<DialCase> {};

TEST_P(Dial, ColourAndCentre) {
  const DialLook look = dialLook(GetParam().percent, en());
  EXPECT_EQ(look.colour, GetParam().colour);
  EXPECT_EQ(look.centre, QString::fromUtf8(GetParam().centre));
}

// Each band includes its lower edge: 50, 75 and 90 already have the next colour. The colour
// follows the unrounded value while the centre is rounded, so 49.9 reads "50%" and is still
// #4CAF50. The centre text is held between 0% and 100%, as 120 and -5 show.
INSTANTIATE_TEST_SUITE_P(
    Bands, Dial,
    ::testing::Values(DialCase{49.9, "#4CAF50", "50%"}, DialCase{50, "#FFC107", "50%"},
                      DialCase{74.9, "#FFC107", "75%"}, DialCase{75, "#FF5722", "75%"},
                      DialCase{89.9, "#FF5722", "90%"}, DialCase{90, "#E53935", "90%"},
                      DialCase{120, "#E53935", "100%"}, DialCase{-5, "#4CAF50", "0%"},
                      DialCase{std::nullopt, "#9E9E9E", "∞"}));

TEST(Dial, CaptionsAndFill) {
  EXPECT_EQ(dialLook(std::nullopt, en()).caption, "no limit");
  // The fill is capped too: 120 percent gives a full ring, not 1.2.
  EXPECT_EQ(dialLook(120, en()).fraction, 1.0);
  EXPECT_EQ(dialLook(25, AppLocalizations::spanish()).caption, "usado");
}

// Flattens each row's map to "label=value", so one list comparison covers the order, the labels
// and the values.
QStringList rowsOf(const BandwidthUsageDto& u) {
  QStringList out;
  for (const auto& r : usageDetailRows(u, en())) out << r.toMap()["label"].toString() + "=" + r.toMap()["value"].toString();
  return out;
}

TEST(UsageDetails, RowsAndOptionalOnes) {
  BandwidthUsageDto empty;
  // A default DTO still gives four rows. The data limit and projected usage rows are left out when
  // their values are absent, while a missing period keeps its row and shows a dash.
  EXPECT_EQ(rowsOf(empty), (QStringList{"Period=—", "Data used=0 MB", "Current speed=Unlimited", "Days remaining=0"}));
  BandwidthUsageDto u;
  u.period = "2025-06";
  u.bytesUsed = 8750000000;
  u.dataCapGb = 1;
  u.dataCapMb = 500;
  u.currentBandwidthMbps = 1500;
  u.daysRemaining = 18;
  u.projectedUsageGb = 12.36;
  const QStringList rows = rowsOf(u);
  EXPECT_EQ(rows.size(), 6);
  // The limit row goes in at index 2 and pushes the speed to 3, so the indexes here differ from
  // those of the empty case.
  EXPECT_EQ(rows[2], "Data limit=" + formatCap(1, 500).value());
  EXPECT_EQ(rows[3], "Current speed=1.5 Gbps");
  EXPECT_EQ(rows[5], "Projected usage=12.4 GB");
  // 2.25 has an exact binary form, so this is a true tie; rounding halves to even would print 2.2.
  u.projectedUsageGb = 2.25;  // halves away from zero
  EXPECT_EQ(rowsOf(u)[5], "Projected usage=2.3 GB");
}

TEST(UsageMeter, LineAndThrottleTexts) {
  BandwidthUsageDto u;
  EXPECT_EQ(meterLine(u, en()), "0 MB used");
  u.dataCapGb = 50;
  EXPECT_EQ(meterLine(u, en()), "0 MB of " + formatCap(50, std::nullopt).value());
  EXPECT_EQ(throttleText(std::nullopt, en()), "Your speed was reduced. Upgrade your plan.");
  EXPECT_EQ(throttleText(2, en()), "Your speed was reduced to 2 Mbps. Upgrade your plan for unlimited browsing.");
}

// For a hidden card the last three fields are ignored. textStart is compared as a prefix, so the
// rest of the sentence may change freely.
struct ReserveCase {
  const char* name;
  WalletDto wallet;
  bool shown;
  const char* amount;
  const char* title;
  const char* textStart;
};
void PrintTo(const ReserveCase& c, std::ostream* os) { *os << c.name; }

class Reserve : public ::testing::TestWithParam<ReserveCase> {};

TEST_P(Reserve, Look) {
  const ReserveCase& c = GetParam();
  const ReserveLook look = reserveLook(c.wallet);
  EXPECT_EQ(look.shown, c.shown);
  if (!c.shown) return;
  EXPECT_EQ(look.amount, QString::fromUtf8(c.amount));
  EXPECT_EQ(look.title, QString::fromUtf8(c.title));
  EXPECT_TRUE(look.text.startsWith(QString::fromUtf8(c.textStart))) << look.text.toStdString();
}

WalletDto wallet(double balance, double reserve, bool autoReload, QString source = QStringLiteral("card")) {
  WalletDto w;
  w.balanceGb = balance;
  w.reserveGb = reserve;
  w.autoReloadEnabled = autoReload;
  w.autoReloadSource = std::move(source);
  return w;
}

// A reserve above zero gives an amount and no title. With no reserve, a balance or an enabled
// top-up is enough to show the card as "Reserva agotada". The "Se irán activando" text needs the
// top-up source "reserve": the same 2.5 GB with "card" reads "GB comprados".
INSTANTIATE_TEST_SUITE_P(
    Wallets, Reserve,
    ::testing::Values(ReserveCase{"empty", WalletDto{}, false, "", "", ""},
                      ReserveCase{"topUpOnly", wallet(0, 0, true), true, "", "Reserva agotada", "Pídele"},
                      ReserveCase{"balanceOnly", wallet(1.5, 0, false), true, "", "Reserva agotada", "Pídele"},
                      ReserveCase{"whole", wallet(0, 3, false), true, "3 GB", "", "GB comprados"},
                      ReserveCase{"half", wallet(0, 2.5, true, "reserve"), true, "2.5 GB", "", "Se irán activando"},
                      ReserveCase{"cardTopUp", wallet(0, 2.5, true, "card"), true, "2.5 GB", "", "GB comprados"}));

TEST(Reserve, NoWalletTakesNoSpace) { EXPECT_FALSE(reserveLook(std::nullopt).shown); }

// Declare it first in a test, so that it is destroyed after the repository and provider that were
// given its members.
struct UsageHarness {
  ManualScheduler scheduler;
  Broadcast<bool> settled;
};

class FakeUsage final : public BandwidthRepository {
 public:
  // Keeps a reference, so the scheduler must outlive the fake.
  explicit FakeUsage(Scheduler& s) : scheduler_(s) {}
  QCoro::Task<Result<BandwidthUsageDto>> getUsage() override { return script.answer(scheduler_); }
  Script<BandwidthUsageDto> script{{Success{BandwidthUsageDto{}}}};

 private:
  Scheduler& scheduler_;
};

TEST(UsagePage, StatesThroughTheProvider) {
  ActiveLocale::instance().setLanguage("en");
  UsageHarness h;
  FakeUsage repo(h.scheduler);
  BandwidthUsageDto throttled;
  throttled.bytesUsed = 10;
  throttled.isThrottled = true;
  throttled.currentBandwidthMbps = 2;
  throttled.percentageUsed = 120;
  throttled.willHitCap = true;
  // The provider retries by itself: three failures are used up before the page leaves "loading"
  // for "error". The fourth answer is left for refresh(), which is why one runPending() is then
  // enough to reach "data".
  repo.script.answers = {apiError("NETWORK_ERROR"), apiError("NETWORK_ERROR"), apiError("NETWORK_ERROR"),
                         Success{throttled}};
  BandwidthUsageProvider provider(h.scheduler, repo, h.settled);
  auto vm = std::make_unique<BandwidthViewModel>();
  vm->attach(&provider);
  QStringList pushed;
  QObject::connect(vm.get(), &BandwidthViewModel::pushRequested, [&](const QString& to) { pushed << to; });
  h.scheduler.runPending();
  EXPECT_EQ(vm->state(), "loading");
  h.scheduler.advance(Millis{2400});
  EXPECT_EQ(vm->state(), "error");
  EXPECT_EQ(vm->error()["message"].toString(), "Error loading data");
  vm->refresh();
  h.scheduler.runPending();
  EXPECT_EQ(vm->state(), "data");
  EXPECT_TRUE(vm->throttled());
  EXPECT_FALSE(vm->noUsage());
  EXPECT_EQ(vm->dialText(), "100%");
  EXPECT_TRUE(vm->willHitCap());
  vm->upgrade();
  EXPECT_EQ(pushed, (QStringList{"/redeem"}));
  // The active locale is shared by the whole process, so English must not leak into later tests.
  // The checks above are EXPECTs, which do not return early, so this line is reached even when one
  // fails.
  ActiveLocale::instance().setLanguage("es");
}

TEST(UsagePage, DestroyedWhileTheFetchRuns) {
  UsageHarness h;
  FakeUsage repo(h.scheduler);
  repo.script.delay = Millis{300};
  BandwidthUsageProvider provider(h.scheduler, repo, h.settled);
  auto vm = std::make_unique<BandwidthViewModel>();
  vm->attach(&provider);
  // The page goes away with its fetch still due at 300 ms, while the provider and repository live
  // on. The answer must then land without touching the destroyed view model.
  vm.reset();
  h.scheduler.advance(Millis{300});
  EXPECT_EQ(repo.script.calls, 1);
}

// Walks one card through three answers of 100 ms each: 2.5 GB, then 3 GB, then a failure that
// hides it.
TEST(ReserveCardModel, RefetchesOnSettledKeepsTheCardAndHidesOnFailure) {
  UsageHarness h;
  FakeWalletRepository repo(h.scheduler);
  repo.wallet.answers = {Success{wallet(0, 2.5, true, "reserve")}, Success{wallet(0, 3, false)}, apiError("FORBIDDEN")};
  repo.wallet.delay = Millis{100};
  WalletProvider provider(repo, h.settled);
  auto vm = std::make_unique<ReserveCardViewModel>();
  vm->attach(&provider);
  EXPECT_FALSE(vm->shown());
  h.scheduler.advance(Millis{100});
  EXPECT_EQ(vm->amount(), "2.5 GB");
  h.settled.publish(true);
  h.scheduler.advance(Millis{50});
  EXPECT_EQ(vm->amount(), "2.5 GB");  // the previous wallet while the re-fetch runs
  h.scheduler.advance(Millis{50});
  EXPECT_EQ(vm->amount(), "3 GB");
  // A false value starts a re-fetch just as true does. This one is answered with FORBIDDEN, and
  // the count of 3 below shows it is not tried again in that time.
  h.settled.publish(false);
  h.scheduler.advance(Millis{100});
  EXPECT_FALSE(vm->shown());
  EXPECT_EQ(repo.wallet.calls, 3);
  h.settled.publish(true);
  vm.reset();  // destroyed while the wallet call runs
  h.scheduler.advance(Millis{100});
  EXPECT_EQ(repo.wallet.calls, 4);
}

}  // namespace
}  // namespace tarnek
