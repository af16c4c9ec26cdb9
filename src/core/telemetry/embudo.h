#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/platform/install_identity.h"
#include "core/platform/serial_task_queue.h"
#include "core/storage/key_value_box.h"
#include "core/telemetry/funnel_sender.h"
#include "core/telemetry/paso_del_embudo.h"

namespace tarnek {

// Funnel telemetry: records each milestone once per install (flag in `settings_flags`), sends it
// identified only by the install hash, and keeps the steps that failed to go out in a queue in
// `settings` that vaciaPendientes sends again.
//
// Every read-modify-write of the queue runs through one serial queue, so an enqueue and a resend
// that overlap never drop a step.
class Embudo {
 public:
  using VersionFn = std::function<QCoro::Task<std::optional<QString>>()>;

  static constexpr const char* kPendientesKey = "embudo_pendientes";
  static constexpr int kMaxPendientes = 20;

  // An empty version function takes versionInstalada.
  Embudo(FunnelSender& sender, InstallIdentity& installIdentity, KeyValueBox& settings, KeyValueBox& flags,
         VersionFn version = {});

  // Records `paso` unless it was recorded before. Never fails.
  QCoro::Task<void> apunta(PasoDelEmbudo paso);
  // Sends every queued step once, in order, and keeps those that failed. Never fails.
  QCoro::Task<void> vaciaPendientes();
  // Whether the step's flag is set (false when `settings_flags` is not open).
  bool yaApuntado(PasoDelEmbudo paso) const;

  // "embudo_" + the step text.
  static QString claveDelPaso(PasoDelEmbudo paso);
  // The running build's version; absent when it is empty.
  static QCoro::Task<std::optional<QString>> versionInstalada();

 private:
  // Whether the step counts as sent (also when there is no install hash: it is dropped).
  QCoro::Task<bool> manda(PasoDelEmbudo paso);
  QList<PasoDelEmbudo> leePendientes() const;
  Result<void> guardaPendientes(const QList<PasoDelEmbudo>& pasos);
  QCoro::Task<Result<void>> encola(PasoDelEmbudo paso);
  QCoro::Task<Result<void>> reenvia();

  FunnelSender& sender_;
  InstallIdentity& installIdentity_;
  KeyValueBox& settings_;
  KeyValueBox& flags_;
  VersionFn version_;
  SerialTaskQueue pendientes_;
};

}  // namespace tarnek
