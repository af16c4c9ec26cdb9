/*
 * Builds one view model for each payment and device scene and publishes it to QML under the
 * scene's name. Each model gets its own sample repository, whose answers are fixed at
 * construction, and is then driven through its public methods until it reaches the state to be
 * shown. The static Scenes object owns the whole chain from repository to provider to model,
 * because the links between them are plain pointers and references.
 */
#include "payments_scenes.h"

#include <QQmlContext>
#include <memory>
#include <vector>

#include "core/async/scheduler.h"
#include "sample_answers.h"
#include "features/devices/presentation/devices_view_model.h"
#include "features/manual_payment/presentation/manual_payment_view_model.h"

namespace gallery {
namespace {

using namespace tarnek;

AppError refused() { return AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Sin conexión")); }

// The id doubles as the slug, and each plan allows three devices, so only id, name and price tell
// the samples apart.
PlanDto plan(QString id, QString name, double price) {
  PlanDto p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.slug = p.id;
  p.priceMonthly = price;
  p.maxDevices = 3;
  return p;
}

class SamplePlans final : public SubscriptionRepository {
 public:
  explicit SamplePlans(Result<QVector<PlanDto>> plans) : plans_(std::move(plans)) {}
  // Only the plan list has a configurable answer; the current subscription, checkout and the
  // switch to free are refused at once.
  QCoro::Task<Result<SubscriptionDto>> getCurrent() override { return later<SubscriptionDto>(refused(), Millis{0}); }
  QCoro::Task<Result<QVector<PlanDto>>> getPlans() override { return later(plans_, Millis{0}); }
  QCoro::Task<Result<CheckoutResponse>> checkout(QString, QString) override { return later<CheckoutResponse>(refused(), Millis{0}); }
  QCoro::Task<Result<SwitchToFreeResult>> switchToFree() override { return later<SwitchToFreeResult>(refused(), Millis{0}); }

 private:
  Result<QVector<PlanDto>> plans_;
};

// `crypto` changes only the bank name and the account number; the reference, amount, currency and
// expiry are the same for both methods.
PaymentRequestResponse sampleRequest(bool crypto) {
  PaymentRequestResponse r;
  r.requestId = QStringLiteral("mp_1");
  r.status = QStringLiteral("pending");
  r.referenceCode = QStringLiteral("TNK-7QK2M9");
  auto& i = r.paymentInstructions;
  i.bankName = crypto ? QStringLiteral("USDT (TRC-20)") : QStringLiteral("Banco Demostración");
  i.accountNumber = crypto ? QStringLiteral("TDEMOxWALLETxADDRESSxNOTxREAL00") : QStringLiteral("0102-0000-00-1234567890");
  i.amount = 9.99;
  i.currency = QStringLiteral("USD");
  r.expiresAt = QStringLiteral("2025-06-04T17:00:00Z");
  return r;
}

PaymentStatusResponse sampleStatus(QString status) {
  PaymentStatusResponse s;
  s.requestId = QStringLiteral("mp_1");
  s.status = std::move(status);
  s.planName = QStringLiteral("Recarga 36 GB");
  s.amount = 9.99;
  s.submittedAt = QStringLiteral("2025-06-01T17:30:00Z");
  s.timeline = {{QStringLiteral("requested"), QStringLiteral("2025-06-01T17:00:00Z")},
                {QStringLiteral("proof_submitted"), QStringLiteral("2025-06-01T17:30:00Z")}};
  // A request in review has two timeline entries; another status adds itself as the third, so
  // "verified" gives requested, proof_submitted, verified. The test reads s.status because the
  // parameter has been moved from by now.
  if (s.status != QLatin1String("in_review")) {
    s.timeline.push_back({s.status, QStringLiteral("2025-06-02T14:10:00Z")});
  }
  return s;
}

class SamplePayments final : public ManualPaymentRepository {
 public:
  // requestWait delays only requestPayment. The status, the upload and the submission answer
  // without a wait, so a loading scene is held at the instructions step and nowhere else.
  SamplePayments(Result<PaymentStatusResponse> status, Millis requestWait)
      : status_(std::move(status)), requestWait_(requestWait) {}
  QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString, QString, QString method) override {
    // Only the exact text "crypto_manual" gives wallet details; an empty or other method falls
    // back to the bank account.
    return later<PaymentRequestResponse>(Success{sampleRequest(method == QLatin1String("crypto_manual"))}, requestWait_);
  }
  QCoro::Task<Result<PaymentStatusResponse>> getStatus() override { return later(status_, Millis{0}); }
  QCoro::Task<Result<QString>> uploadProof(QString) override {
    return later<QString>(Success{QStringLiteral("https://proofs.example/1")}, Millis{0});
  }
  QCoro::Task<Result<SubmitProofResponse>> submitProof(QString, QString, QString) override {
    return later<SubmitProofResponse>(Success{SubmitProofResponse{}}, Millis{0});
  }

 private:
  Result<PaymentStatusResponse> status_;
  Millis requestWait_;
};

class SamplePicker final : public FilePicker {
 public:
  // A file is picked at once and the pick is never cancelled, so submitting a proof needs no
  // dialog.
  QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return QStringLiteral("/tmp/p.png"); }
};

class SampleDevices final : public DeviceRepository {
 public:
  explicit SampleDevices(Result<std::vector<DeviceDto>> list) : list_(std::move(list)) {}
  QCoro::Task<Result<DeviceDto>> registerDevice(QString, QString, QString) override { return later<DeviceDto>(refused(), Millis{0}); }
  QCoro::Task<Result<std::vector<DeviceDto>>> getDevices() override { return later(list_, Millis{0}); }
  // Removal is refused each time, and list_ never changes after construction.
  QCoro::Task<Result<void>> removeDevice(QString) override { co_return Failure{refused()}; }

 private:
  Result<std::vector<DeviceDto>> list_;
};

DeviceDto device(QString id, QString name, QString platform, std::optional<QString> server) {
  DeviceDto d;
  d.id = std::move(id);
  d.name = std::move(name);
  d.platform = std::move(platform);
  d.publicKey = QStringLiteral("k");
  // No server leaves the connection unset. An empty string still counts as a value, so dev_linux
  // gets a connection whose server name is blank, while dev_phone gets none.
  if (server) d.connection = DeviceConnectionDto{true, std::move(server), {}, {}, {}, {}};
  return d;
}

std::vector<DeviceDto> sampleDevices() {
  return {device(QStringLiteral("dev_pc"), QStringLiteral("Portátil de casa"), QStringLiteral("windows"), QStringLiteral("Madrid 1")),
          device(QStringLiteral("dev_phone"), QStringLiteral("Teléfono de Ana"), QStringLiteral("android"), std::nullopt),
          device(QStringLiteral("dev_mac"), QStringLiteral("MacBook del estudio con un nombre bastante largo"),
                 QStringLiteral("macos"), std::nullopt),
          device(QStringLiteral("dev_linux"), QStringLiteral("Servidor"), QStringLiteral("linux"), QString())};
}

// Members are destroyed in reverse order, so the models go first, then the providers, then the
// repositories they point to; keep that order when adding a member. The vectors hold unique_ptrs
// because growth then moves only the pointers, and addresses already handed out stay valid.
struct Scenes {
  Broadcast<bool> settled;
  AppLifecycle lifecycle;
  SamplePicker picker;
  std::vector<std::unique_ptr<SubscriptionRepository>> planRepos;
  std::vector<std::unique_ptr<PlansValue>> plansValues;
  std::vector<std::unique_ptr<ManualPaymentRepository>> paymentRepos;
  std::vector<std::unique_ptr<DeviceRepository>> deviceRepos;
  std::vector<std::unique_ptr<DevicesProvider>> deviceProviders;
  std::vector<std::unique_ptr<QObject>> models;

  // Each call makes a fresh plans repository, plans provider, payment repository and view model,
  // so the steps taken in one scene can't show up in another. The returned pointer is still owned
  // by `models`.
  ManualPaymentViewModel* payment(Result<QVector<PlanDto>> plans, Result<PaymentStatusResponse> status,
                                  Millis requestWait = Millis{0}) {
    // Stored before the provider is made, since the provider is built on a reference to the stored
    // object.
    planRepos.push_back(std::make_unique<SamplePlans>(std::move(plans)));
    plansValues.push_back(makePlansProvider(*planRepos.back()));
    paymentRepos.push_back(std::make_unique<SamplePayments>(std::move(status), requestWait));
    ManualPaymentDeps deps;
    deps.repository = paymentRepos.back().get();
    deps.plans = plansValues.back().get();
    deps.picker = &picker;
    deps.showSnackBar = [](const QString&, SnackBarController::Kind) {};
    auto vm = std::make_unique<ManualPaymentViewModel>();
    vm->attach(std::move(deps));
    // Taken before the move below, which leaves `vm` null.
    auto* raw = vm.get();
    models.push_back(std::move(vm));
    return raw;
  }

  // Follows the same pattern as payment(): repository, provider, model, each stored before the
  // next one points to it. Two scenes with the same list, such as devices_list and devices_remove,
  // still have separate providers.
  QObject* devices(Result<std::vector<DeviceDto>> list) {
    deviceRepos.push_back(std::make_unique<SampleDevices>(std::move(list)));
    deviceProviders.push_back(std::make_unique<DevicesProvider>(
        DevicesProviderDeps{&Scheduler::system(), deviceRepos.back().get(), &settled, [] { return std::optional<bool>(); }}));
    DevicesDeps deps;
    deps.devices = deviceProviders.back().get();
    deps.showSnackBar = [](const QString&, SnackBarController::Kind) {};
    auto vm = std::make_unique<DevicesViewModel>();
    vm->attach(std::move(deps));
    models.push_back(std::move(vm));
    return models.back().get();
  }
};

Scenes& scenes() {
  static Scenes instance;
  return instance;
}

QVector<PlanDto> samplePlans() {
  return {plan(QStringLiteral("plan_r12"), QStringLiteral("Recarga 12 GB"), 4.99),
          plan(QStringLiteral("plan_r36"), QStringLiteral("Recarga 36 GB"), 10),
          plan(QStringLiteral("plan_unl"), QStringLiteral("Ilimitado"), 19.99)};
}

}  // namespace

void installPaymentsScenes(QQmlContext* context) {
  Scenes& s = scenes();
  // A context property holds only the pointer and takes no ownership, so the model must outlive
  // its use in QML; the static Scenes sees to that.
  const auto set = [context](const char* name, QObject* model) { context->setContextProperty(QString::fromLatin1(name), model); };
  // Used as the status answer by the scenes that need no earlier payment request.
  const AppError none(QStringLiteral("NOT_FOUND"), {});

  // A bare AppError becomes a failed Result, so `none` here and `refused()` in the error scenes
  // need no Failure wrapper.
  ManualPaymentViewModel* methods = s.payment(Success{samplePlans()}, none);
  methods->selectPlan(QStringLiteral("plan_r36"));
  // Stops before requestInstructions, so the page stays on the choice of method with crypto
  // selected.
  methods->selectMethod(QStringLiteral("crypto_manual"));
  set("payment_methods", methods);
  set("payment_plans_error", s.payment(refused(), none));
  ManualPaymentViewModel* instructions = s.payment(Success{samplePlans()}, none);
  instructions->selectPlan(QStringLiteral("plan_r36"));
  // requestWait is left at 0 here, so the repository answers without sleeping and the instructions
  // can be shown.
  instructions->requestInstructions();
  set("payment_instructions", instructions);
  // kForever is 3600 * 1000 = 3,600,000 ms, one hour, so the request made below is still pending
  // when the scene is shown.
  ManualPaymentViewModel* loading = s.payment(Success{samplePlans()}, none, kForever);
  loading->selectPlan(QStringLiteral("plan_r12"));
  loading->requestInstructions();
  set("payment_loading", loading);
  set("payment_dialog_review", s.payment(Success{samplePlans()}, Success{sampleStatus(QStringLiteral("in_review"))}));
  // Verified and rejected show after a submission (the opening check shows only open requests).
  for (const auto& [name, status] : {std::pair{"payment_dialog_verified", "verified"}, std::pair{"payment_dialog_rejected", "rejected"}}) {
    ManualPaymentViewModel* vm = s.payment(Success{samplePlans()}, Success{sampleStatus(QString::fromLatin1(status))});
    // The three steps must run in this order, and they count on the zero wait: with kForever the
    // instructions would still be pending when the proof is submitted.
    vm->selectPlan(QStringLiteral("plan_r36"));
    vm->requestInstructions();
    vm->submitProof();
    set(name, vm);
  }

  set("devices_list", s.devices(Success{sampleDevices()}));
  set("devices_empty", s.devices(Success{std::vector<DeviceDto>{}}));
  set("devices_error", s.devices(refused()));
  set("devices_remove", s.devices(Success{sampleDevices()}));
}

}  // namespace gallery
