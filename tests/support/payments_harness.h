/*
 * Fakes the payment, file dialog and device sides of the account tests, with answers taken from
 * public scripts that a test can replace. The scripted methods record their arguments, then hand
 * the scheduler to the script and return the task it makes. The fakes keep the scheduler by
 * reference, so it must outlive them.
 */
#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "core/platform/file_picker.h"
#include "features/devices/domain/device_repository.h"
#include "features/manual_payment/domain/manual_payment_repository.h"
#include "support/account_harness.h"

namespace tarnek::testing {

// Scripted manual payments; every call is logged as "op args".
class FakeManualPaymentRepository final : public ManualPaymentRepository {
 public:
  explicit FakeManualPaymentRepository(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString planId, QString cycle, QString method) override {
    // This method is not a coroutine, so the log line is written at the call itself, whether or
    // not the returned task is awaited; the other methods here work the same way.
    log << "request " + planId + " " + cycle + " " + method;
    return requestScript.answer(scheduler_);
  }
  QCoro::Task<Result<PaymentStatusResponse>> getStatus() override {
    log << QStringLiteral("status");
    return statusScript.answer(scheduler_);
  }
  QCoro::Task<Result<QString>> uploadProof(QString path) override {
    log << "upload " + path;
    return uploadScript.answer(scheduler_);
  }
  QCoro::Task<Result<SubmitProofResponse>> submitProof(QString requestId, QString reference, QString url) override {
    log << "submit " + requestId + " " + reference + " " + url;
    return submitScript.answer(scheduler_);
  }

  Script<PaymentRequestResponse> requestScript{{Success{PaymentRequestResponse{}}}};
  // Answers NOT_FOUND unless a test sets another script, unlike the other three, which succeed by
  // default.
  Script<PaymentStatusResponse> statusScript{{AppError(QStringLiteral("NOT_FOUND"), {})}};
  Script<QString> uploadScript{{Success{QStringLiteral("https://s/p/1")}}};
  Script<SubmitProofResponse> submitScript{{Success{SubmitProofResponse{}}}};
  QStringList log;

 private:
  Scheduler& scheduler_;
};

// A file dialog that answers `answer` after `delay` of virtual time and logs its title and filters.
class FakeFilePicker final : public FilePicker {
 public:
  explicit FakeFilePicker(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList filters) override {
    titles << title;
    lastFilters = filters;
    // With a zero delay the picker answers without suspending. `answer` is read after the sleep,
    // so a test can still change it while the dialog is pending.
    if (delay.count() > 0) co_await scheduler_.sleep(delay);
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return std::optional<QString>(answer);
  }
  std::optional<QString> answer;
  Millis delay{0};
  QStringList titles;
  // Replaced on each call, while `titles` grows by one.
  QStringList lastFilters;

 private:
  Scheduler& scheduler_;
};

// Scripted device list and removals.
class FakeDeviceRepository final : public DeviceRepository {
 public:
  explicit FakeDeviceRepository(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<DeviceDto>> registerDevice(QString, QString, QString) override {
    // Registration is not scripted, so a test that reaches it gets an error and not an invented
    // device.
    co_return Failure{AppError(QStringLiteral("UNEXPECTED"), {})};
  }
  QCoro::Task<Result<std::vector<DeviceDto>>> getDevices() override { return list.answer(scheduler_); }
  QCoro::Task<Result<void>> removeDevice(QString id) override {
    // Recorded before the script answers, so the id is here even if the removal fails; `list` does
    // not change by itself.
    removed << id;
    return removal.answer(scheduler_);
  }

  Script<std::vector<DeviceDto>> list{{Success{std::vector<DeviceDto>{}}}};
  Script<void> removal{{Result<void>(Success<void>{})}};
  QStringList removed;

 private:
  Scheduler& scheduler_;
};

// testDevice("7") is named "Device 7". `server` counts only when `connected` is true; otherwise it
// is ignored and the connection keeps its default.
inline DeviceDto testDevice(QString id, bool connected = false, std::optional<QString> server = std::nullopt) {
  DeviceDto d;
  d.id = id;
  d.name = QStringLiteral("Device ") + id;
  d.platform = QStringLiteral("windows");
  d.publicKey = QStringLiteral("k");
  if (connected) d.connection = DeviceConnectionDto{true, std::move(server), {}, {}, {}, {}};
  return d;
}

}  // namespace tarnek::testing
