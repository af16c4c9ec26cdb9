/*
 * Checks the rules that turn a plan into page text and the view model that loads plans, starts a
 * checkout or switches to the free plan. The fixture hands PlansViewModel a scripted repository
 * and a recorder that keeps opened addresses and snack bars. Time is virtual: replies arrive as a
 * test moves the scheduler, so it can press again or destroy the view model while a call is under
 * way. make() already runs the first load, so the plan answers have to be scripted before it is
 * called.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "features/subscription/presentation/plans_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

const AppLocalizations& en() { return AppLocalizations::english(); }
const AppLocalizations& es() { return AppLocalizations::spanish(); }

// Either sign is enough for a free plan: the name "free" wins over a price of 4.99, and a price of
// 0 or below makes a plan free under another name. The popular mark compares exactly, so a capital
// letter loses it.
TEST(PlanRules, FreeAndPopular) {
  EXPECT_TRUE(PlanRules::isFreePlan(testPlan("free", 4.99)));
  EXPECT_TRUE(PlanRules::isFreePlan(testPlan("anything", 0)));
  EXPECT_TRUE(PlanRules::isFreePlan(testPlan("anything", -1)));
  EXPECT_FALSE(PlanRules::isFreePlan(testPlan("recarga-36", 9.99)));
  EXPECT_TRUE(PlanRules::isPopular(testPlan("recarga-36")));
  EXPECT_FALSE(PlanRules::isPopular(testPlan("Recarga-36")));
  EXPECT_FALSE(PlanRules::isPopular(testPlan("recarga-12")));
}

TEST(PlanRules, FeatureLines) {
  PlanDto p = testPlan("recarga-36");
  // Zero takes the singular in both languages, like one; three takes the plural.
  for (const auto& [devices, english, spanish] : std::vector<std::tuple<int, const char*, const char*>>{
           {0, "0 device", "0 dispositivo"}, {1, "1 device", "1 dispositivo"}, {3, "3 devices", "3 dispositivos"}}) {
    p.maxDevices = devices;
    EXPECT_EQ(PlanRules::featureLines(p, en()).front(), english);
    EXPECT_EQ(PlanRules::featureLines(p, es()).front(), QString::fromUtf8(spanish));
  }
  EXPECT_EQ(PlanRules::featureLines(p, en()),
            (QStringList{"3 devices", "Unlimited speed", "Unlimited data"}));
  // Absent speed and data limits read as unlimited, but an absent validity adds no line, so the
  // list grows from three entries to four here. The validity line is the same Spanish text in both
  // languages.
  p.bandwidthLimitMbps = 50;
  p.dataCapGb = 36;
  p.validityDays = 30;
  EXPECT_EQ(PlanRules::featureLines(p, en()), (QStringList{"3 devices", "50 Mbps", "36 GB/mo", "Válido 30 días"}));
  EXPECT_EQ(PlanRules::featureLines(p, es()).last(), "Válido 30 días");
}

struct SnackCase {
  const char* what;  // "checkout:<code>" or "switch:<status>" or "switchError:<code>"
  const char* english;
  // Whether the subscription is fetched again afterwards. In the table this follows a switch that
  // was answered, and neither a failed switch nor a failed checkout.
  bool refetches;
};
void PrintTo(const SnackCase& c, std::ostream* os) { *os << c.what; }

class PlansPage : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  // The language belongs to one shared instance, so leaving English set would leak into tests that
  // run later in the same process. It is set to Spanish outright, not put back to an earlier
  // value.
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // The callbacks capture the fixture, so the view model must not outlive it; the tests keep it in
  // a local variable.
  std::unique_ptr<PlansViewModel> make() {
    PlansDeps deps;
    deps.plans = plans.get();
    deps.checkout = [this](QString id, QString cycle) { return repository.checkout(id, cycle); };
    deps.switchToFree = [this] { return repository.switchToFree(); };
    deps.refreshSubscription = [this] { ++refetches; };
    deps.openUrl = recorder.opener();
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<PlansViewModel>();
    vm->attach(std::move(deps));
    // Lets an undelayed plan load finish, so callers get a view model that already shows its list
    // or its error.
    scheduler.runPending();
    return vm;
  }

  // The order of these members matters: the repository refers to the scheduler and the plans
  // provider is built from the repository. Members are destroyed in reverse, so users go before
  // what they use.
  ManualScheduler scheduler;
  FakeSubscriptionRepository repository{scheduler};
  std::unique_ptr<PlansValue> plans = makePlansProvider(repository);
  AccountRecorder recorder;
  int refetches = 0;
};

// PlansPage already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PlanSnacks : public PlansPage, public ::testing::WithParamInterface<SnackCase> {};

TEST_P(PlanSnacks, TextByCodeAndStatus) {
  const QString what = QString::fromUtf8(GetParam().what);
  const QString kind = what.section(':', 0, 0);
  // Takes everything after the first colon. "switch:" therefore gives an empty argument, which
  // leaves the default status of the result in place below.
  const QString arg = what.section(':', 1);
  repository.plans.answers = {Success{QVector<PlanDto>{testPlan("recarga-36"), testPlan("free", 0)}}};
  if (kind == "checkout") repository.checkoutScript.answers = {AppError(arg, QStringLiteral("Mensaje del servicio"))};
  if (kind == "switch") {
    SwitchToFreeResult r;
    if (!arg.isEmpty()) r.status = arg;
    repository.switchScript.answers = {Success{r}};
  }
  if (kind == "switchError") repository.switchScript.answers = {apiError(arg.toLatin1().constData())};
  auto vm = make();
  // The same select() serves both paths: choosing the free plan leads to the switch, another plan
  // to the checkout.
  vm->select(kind == "checkout" ? "plan_recarga-36" : "plan_free");
  scheduler.runPending();
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks.front().first, QString::fromUtf8(GetParam().english));
  EXPECT_EQ(recorder.snacks.front().second,
            kind == "switch" ? SnackBarController::Kind::success : SnackBarController::Kind::error);
  EXPECT_EQ(refetches, GetParam().refetches ? 1 : 0);
  EXPECT_TRUE(recorder.opened.isEmpty());
}

// Two checkout codes give fixed Spanish texts even though the page is in English, while
// NETWORK_ERROR is translated. A code with no text of its own falls through to the message that
// came with the error, as both SOMETHING_NEW cases show.
INSTANTIATE_TEST_SUITE_P(
    Codes, PlanSnacks,
    ::testing::Values(
        SnackCase{"checkout:ALREADY_SUBSCRIBED", "Ya tienes una suscripción activa.", false},
        SnackCase{"checkout:CARD_PAYMENT_UNAVAILABLE",
                  "El pago con tarjeta no está disponible por ahora. Usa Pago Manual (Zelle, Wise, efectivo o crypto).",
                  false},
        SnackCase{"checkout:NETWORK_ERROR", "Connection problem. Check your internet.", false},
        SnackCase{"checkout:SOMETHING_NEW", "Mensaje del servicio", false},
        SnackCase{"switch:already_free", "You're already on the Free plan.", true},
        SnackCase{"switch:scheduled",
                  "Done. You'll keep your current plan until it ends, then move to Free. You don't lose what you "
                  "already paid for.",
                  true},
        SnackCase{"switch:", "Done, you're on the Free plan now.", true},
        SnackCase{"switchError:SOMETHING_NEW", "mensaje", false}));

TEST_F(PlansPage, CardsInTheServicesOrderWithOnePopular) {
  // The free plan comes first and must stay first, and the popular mark has to follow the plan and
  // not its position.
  repository.plans.answers = {Success{QVector<PlanDto>{testPlan("free", 0), testPlan("recarga-36", 9.99)}}};
  auto vm = make();
  ASSERT_EQ(vm->state(), "list");
  const QVariantList cards = vm->cards();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_FALSE(cards[0].toMap()["popular"].toBool());
  EXPECT_TRUE(cards[1].toMap()["popular"].toBool());
  EXPECT_EQ(cards[1].toMap()["priceText"].toString(), "$9.99 /mo");
}

TEST_F(PlansPage, LoadFailsWithoutRetriesAndTheRetryFetchesOnce) {
  repository.plans.answers = {apiError("NETWORK_ERROR"), Success{QVector<PlanDto>{testPlan("free", 0)}}};
  auto vm = make();
  // Five virtual seconds leave room for a retry, which must not come. The subscription page
  // differs here: it repeats a NETWORK_ERROR after 800 and 1600 ms.
  scheduler.advance(Millis{5000});
  EXPECT_EQ(repository.plans.calls, 1);
  EXPECT_EQ(vm->state(), "error");
  EXPECT_EQ(vm->error()["code"].toString(), "NETWORK_ERROR");
  vm->refresh();
  scheduler.runPending();
  EXPECT_EQ(repository.plans.calls, 2);
  EXPECT_EQ(vm->state(), "list");
}

TEST_F(PlansPage, CheckoutOpensTheReturnedAddressAfterOnePost) {
  repository.plans.answers = {Success{QVector<PlanDto>{testPlan("recarga-36")}}};
  repository.checkoutScript.answers = {Success{CheckoutResponse{"https://127.0.0.1:9/checkout/cs_1", "cs_1"}}};
  // Without a delay there would be no clear span in which the second press meets a running
  // checkout.
  repository.checkoutScript.delay = Millis{300};
  auto vm = make();
  vm->select("plan_recarga-36");
  vm->select("plan_recarga-36");  // while the checkout runs: nothing new starts
  scheduler.advance(Millis{300});
  // One entry shows that the second press was dropped and not queued. The billing cycle comes from
  // the view model, since select() gets just the plan.
  EXPECT_EQ(repository.log, (QStringList{"checkout plan_recarga-36 monthly"}));
  EXPECT_EQ(recorder.opened, (QStringList{"https://127.0.0.1:9/checkout/cs_1"}));
  vm->select("plan_recarga-36");  // finished: a press works again
  scheduler.advance(Millis{300});
  EXPECT_EQ(repository.log.size(), 2);
}

TEST_F(PlansPage, SwitchRunningBlocksACheckoutPress) {
  repository.plans.answers = {Success{QVector<PlanDto>{testPlan("recarga-36"), testPlan("free", 0)}}};
  repository.switchScript.delay = Millis{300};
  auto vm = make();
  vm->select("plan_free");
  // The two actions share one guard: a running switch also holds back a checkout, and the press
  // isn't replayed once the switch ends.
  vm->select("plan_recarga-36");
  scheduler.advance(Millis{300});
  EXPECT_EQ(repository.log, (QStringList{"switchToFree"}));
}

TEST_F(PlansPage, DestroyedWhileTheCheckoutRunsOpensAndShowsNothing) {
  repository.plans.answers = {Success{QVector<PlanDto>{testPlan("recarga-36"), testPlan("free", 0)}}};
  repository.checkoutScript.answers = {Success{CheckoutResponse{"https://127.0.0.1:9/checkout/cs_1", "cs_1"}}};
  repository.checkoutScript.delay = Millis{300};
  repository.switchScript.delay = Millis{300};
  // One pass for each kind of call, the checkout first and then the switch.
  for (const char* plan : {"plan_recarga-36", "plan_free"}) {
    auto vm = make();
    vm->select(plan);
    vm.reset();
    // Moves past the delay so that the reply really arrives after the view model is gone. The
    // callbacks' targets still live in the fixture, so a stray call would show up in the counts
    // below.
    scheduler.advance(Millis{300});
  }
  EXPECT_TRUE(recorder.opened.isEmpty());
  EXPECT_TRUE(recorder.snacks.empty());
  EXPECT_EQ(refetches, 0);
}

}  // namespace
}  // namespace tarnek
