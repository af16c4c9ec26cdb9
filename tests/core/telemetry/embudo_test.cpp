/*
 * Checks that a funnel step is reported at most once per install while its flag can be stored, and
 * that an unsent step survives for a later try. apunta writes the flag, builds the body and posts
 * it through FunnelSenderImpl; if the post fails, the step goes into a JSON list under
 * embudo_pendientes in the settings box. vaciaPendientes posts that list again and keeps what
 * still fails. The flags and the queue live in separate boxes, so the tests can clear, seed or
 * close either one.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/telemetry/atribucion.h"
#include "core/telemetry/embudo.h"
#include "support/fake_api_poster.h"
#include "support/memory_kv_box.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeApiPoster;
using tarnek::testing::MemoryKeyValueBox;
using tarnek::testing::MemorySecureStore;
using tarnek::testing::observe;
namespace tt = tarnek::testing;

namespace {

using Json = nlohmann::ordered_json;

const QString kInstallId(64, 'b');

// The funnel over the real sender and install identity, a fake REST client and memory boxes.
struct EmbudoFixture : ::testing::Test {
  // Declaration order is construction order: secure must precede installIdentity, api must precede
  // sender, and embudo comes last because it is handed the others.
  MemorySecureStore secure;
  InstallIdentity installIdentity{secure};
  FakeApiPoster api;
  FunnelSenderImpl sender{api};
  MemoryKeyValueBox settings{boxes::kSettings};
  MemoryKeyValueBox flags{boxes::kSettingsFlags, BoxValueType::Bool};
  std::optional<QString> version = QStringLiteral("1.4.2");
  // Reads version when called, so a test can change it after embudo has been built.
  Embudo embudo{sender, installIdentity, settings, flags, [this]() -> QCoro::Task<std::optional<QString>> {
                  co_return version;
                }};

  void SetUp() override { secure.entries.insert("install_id", kInstallId); }

  QString hash() { return tt::waitFor(installIdentity.hash()).value(); }
  // nullopt means that the key is absent, which differs from a stored empty text or an empty list.
  std::optional<QString> queue() const {
    if (!settings.values.contains("embudo_pendientes")) return std::nullopt;
    return settings.values.value("embudo_pendientes").toString();
  }
  // Lists attempted posts in order, including those that were answered with a failure.
  QStringList sentSteps() const {
    QStringList out;
    for (const auto& call : api.calls) out << QString::fromStdString(call.body["step"].get<std::string>());
    return out;
  }
  void run(QCoro::Task<void> task) { tt::waitFor(std::move(task)); }
};

}  // namespace

TEST(PasoDelEmbudo, WireTextsAndNames) {
  struct Case {
    PasoDelEmbudo paso;
    const char* texto;
    const char* nombre;
  } cases[] = {
      {PasoDelEmbudo::appInstalada, "app_instalada", "PasoDelEmbudo.appInstalada"},
      {PasoDelEmbudo::registroIniciado, "registro_iniciado", "PasoDelEmbudo.registroIniciado"},
      {PasoDelEmbudo::primerConnectIntentado, "primer_connect_intentado", "PasoDelEmbudo.primerConnectIntentado"},
      {PasoDelEmbudo::primerConnectConseguido, "primer_connect_conseguido", "PasoDelEmbudo.primerConnectConseguido"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textoDelPaso(c.paso), QLatin1String(c.texto));
    EXPECT_EQ(pasoDesdeTexto(c.texto), c.paso);
    EXPECT_EQ(toString(c.paso), QLatin1String(c.nombre));
    // The flag key is "embudo_" plus the wire text, so changing a wire text would also orphan
    // flags already stored.
    EXPECT_EQ(Embudo::claveDelPaso(c.paso), QStringLiteral("embudo_") + c.texto);
  }
  EXPECT_EQ(pasoDesdeTexto("App_Instalada"), std::nullopt);
}

TEST_F(EmbudoFixture, SendsTheStepOnceWithTheFlagWrittenFirst) {
  std::optional<bool> flagWhenSent;
  api.responder = [this, &flagWhenSent](const QString&, const Json&) -> Result<Json> {
    // Reads the flag while the request is being answered, which proves that it was stored before
    // the post and not after its success.
    flagWhenSent = flags.values.value("embudo_registro_iniciado").toBool();
    return Success{Json::object()};
  };
  run(embudo.apunta(PasoDelEmbudo::registroIniciado));

  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(api.calls[0].path, "/telemetry/funnel");
  // Compared as text, so the order of the fields is part of the check as well as their values.
  EXPECT_EQ(api.dumpedBodies().at(0),
            QStringLiteral(R"({"step":"registro_iniciado","install_hash":"%1","platform":"windows","app_version":"1.4.2"})")
                .arg(hash()));
  EXPECT_EQ(flagWhenSent, true);
  EXPECT_TRUE(embudo.yaApuntado(PasoDelEmbudo::registroIniciado));
  EXPECT_FALSE(embudo.yaApuntado(PasoDelEmbudo::appInstalada));
  EXPECT_EQ(queue(), std::nullopt);

  run(embudo.apunta(PasoDelEmbudo::registroIniciado));
  EXPECT_EQ(api.calls.size(), 1u);
}

TEST_F(EmbudoFixture, LeavesOutAnAbsentOrEmptyVersion) {
  for (std::optional<QString> v : {std::optional<QString>(), std::optional<QString>(QString())}) {
    // Without clearing the flag, the second round would count as already recorded and send
    // nothing.
    flags.values.clear();
    api.calls.clear();
    version = v;
    run(embudo.apunta(PasoDelEmbudo::appInstalada));
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_FALSE(api.calls[0].body.contains("app_version"));
    // The three fields left are step, install_hash and platform.
    EXPECT_EQ(api.calls[0].body.size(), 3u);
  }
}

TEST_F(EmbudoFixture, OfflineFirstStartQueuesAndTheNextResendEmptiesTheQueue) {
  api.failWith("NETWORK_ERROR");
  run(embudo.apunta(PasoDelEmbudo::appInstalada));
  // The flag stays set although the post failed: from here on the retry belongs to the queue, and
  // another apunta would do nothing.
  EXPECT_TRUE(embudo.yaApuntado(PasoDelEmbudo::appInstalada));
  EXPECT_EQ(queue(), R"(["app_instalada"])");

  // Still offline: the step stays queued once.
  run(embudo.vaciaPendientes());
  EXPECT_EQ(queue(), R"(["app_instalada"])");

  api.responder = {};
  api.calls.clear();
  run(embudo.vaciaPendientes());
  EXPECT_EQ(sentSteps(), QStringList({"app_instalada"}));
  // Emptying the queue removes the key instead of storing "[]".
  EXPECT_EQ(queue(), std::nullopt);
  run(embudo.vaciaPendientes());
  EXPECT_EQ(api.calls.size(), 1u);
}

TEST_F(EmbudoFixture, ResendKeepsTheStepsThatFailedInOrder) {
  settings.values.insert("embudo_pendientes", R"(["app_instalada","registro_iniciado","primer_connect_intentado"])");
  // Only the middle step succeeds, so the first failure must not end the pass and the success must
  // not disturb the order of the other two.
  api.responder = [](const QString&, const Json& body) -> Result<Json> {
    if (body["step"] == "registro_iniciado") return Success{Json::object()};
    return fail("TIMEOUT", "slow");
  };
  run(embudo.vaciaPendientes());
  EXPECT_EQ(sentSteps(), QStringList({"app_instalada", "registro_iniciado", "primer_connect_intentado"}));
  EXPECT_EQ(queue(), R"(["app_instalada","primer_connect_intentado"])");
}

TEST_F(EmbudoFixture, WithoutAnInstallHashTheStepIsFlaggedButNeitherSentNorQueued) {
  // Makes the secure store fail, so no install hash can be had. The flag is already written by
  // then, so this step is not tried again.
  secure.failing = true;
  run(embudo.apunta(PasoDelEmbudo::primerConnectIntentado));
  EXPECT_TRUE(api.calls.empty());
  EXPECT_EQ(queue(), std::nullopt);
  EXPECT_TRUE(embudo.yaApuntado(PasoDelEmbudo::primerConnectIntentado));
}

// What a damaged or foreign queue value reads as, seen through the next enqueue.
TEST_F(EmbudoFixture, QueueReadingRules) {
  // An unknown step name is dropped alone, so ["app_instalada","paso_desconocido"] keeps its first
  // item. Text that is not a JSON array, or an array holding a non-string such as 3 or null, is
  // discarded whole. A step already in the queue is not added twice.
  struct Case {
    const char* stored;
    const char* afterEnqueue;
  } cases[] = {
      {R"(["app_instalada","paso_desconocido"])", R"(["app_instalada","primer_connect_conseguido"])"},
      {"not json", R"(["primer_connect_conseguido"])"},
      {R"({"app_instalada":true})", R"(["primer_connect_conseguido"])"},
      {R"(["app_instalada",3])", R"(["primer_connect_conseguido"])"},
      {R"(["app_instalada",null])", R"(["primer_connect_conseguido"])"},
      {"", R"(["primer_connect_conseguido"])"},
      {R"(["primer_connect_conseguido"])", R"(["primer_connect_conseguido"])"},
  };
  api.failWith("NETWORK_ERROR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case records the same step, which the flag from the previous case would otherwise
    // block.
    flags.values.clear();
    settings.values.insert("embudo_pendientes", QString::fromUtf8(c.stored));
    run(embudo.apunta(PasoDelEmbudo::primerConnectConseguido));
    EXPECT_EQ(queue(), QString::fromUtf8(c.afterEnqueue));
  }
}

TEST_F(EmbudoFixture, AnUnreadableQueueSendsNothing) {
  // The object makes the whole list unreadable, so the valid step before it is not sent either.
  settings.values.insert("embudo_pendientes", R"(["app_instalada",{"x":1}])");
  run(embudo.vaciaPendientes());
  EXPECT_TRUE(api.calls.empty());
}

TEST_F(EmbudoFixture, ClosedBoxes) {
  // No flags box: nothing is remembered, so every apunta sends again.
  flags.open = false;
  run(embudo.apunta(PasoDelEmbudo::appInstalada));
  run(embudo.apunta(PasoDelEmbudo::appInstalada));
  EXPECT_EQ(api.calls.size(), 2u);
  EXPECT_FALSE(embudo.yaApuntado(PasoDelEmbudo::appInstalada));

  // No settings box: an unsent step is lost, quietly.
  settings.open = false;
  api.failWith("NETWORK_ERROR");
  run(embudo.apunta(PasoDelEmbudo::registroIniciado));
  run(embudo.vaciaPendientes());
  // The two earlier posts plus one for registroIniciado; the resend has no queue to read and adds
  // none.
  EXPECT_EQ(api.calls.size(), 3u);
  settings.open = true;
  EXPECT_EQ(queue(), std::nullopt);
}

TEST_F(EmbudoFixture, TwoRecordsStartedTogetherSendAtMostOnce) {
  ManualScheduler scheduler;
  api.scheduler = &scheduler;
  api.delay = Millis(3000);
  auto first = observe(embudo.apunta(PasoDelEmbudo::registroIniciado));
  // Time moves only through advance, so this starts while the first request is still waiting out
  // its 3000 ms. The flag written before that request is what stops a second post.
  auto second = observe(embudo.apunta(PasoDelEmbudo::registroIniciado));
  scheduler.advance(Millis(5000));
  EXPECT_TRUE(first->done && second->done);
  EXPECT_EQ(api.calls.size(), 1u);
}

// At the first frame the install step is recorded while the queue is being resent; with a slow
// failing service both overlap, and neither the queued step nor the new one may be lost.
TEST_F(EmbudoFixture, OverlappingRecordAndResendKeepBothSteps) {
  ManualScheduler scheduler;
  api.scheduler = &scheduler;
  api.failWith("TIMEOUT");
  for (int sendMs : {1000, 10}) {
    SCOPED_TRACE(sendMs);
    flags.values.clear();
    settings.values.insert("embudo_pendientes", R"(["registro_iniciado"])");
    api.delay = Millis(sendMs);
    auto record = observe(embudo.apunta(PasoDelEmbudo::appInstalada));
    // The resend's own request takes ten times as long as the record's, or a tenth.
    auto resend = observe([](Embudo& e, ManualScheduler& s, int ms) -> QCoro::Task<void> {
      // With 1000 ms requests the resend starts at once; with 10 ms ones it starts 5 ms in,
      // halfway through the record's request. The objects come in as parameters because the lambda
      // itself is gone by the time the coroutine resumes, while its parameters live on in the
      // coroutine frame.
      co_await s.sleep(Millis(ms == 1000 ? 0 : 5));
      co_await e.vaciaPendientes();
    }(embudo, scheduler, sendMs));
    scheduler.advance(Millis(10000));
    ASSERT_TRUE(record->done && resend->done);
    const std::optional<QString> stored = queue();
    ASSERT_TRUE(stored.has_value());
    // A resend that wrote back only the list it had read at its start would wipe a step queued in
    // the meantime.
    EXPECT_TRUE(stored->contains("registro_iniciado")) << stored->toStdString();
    EXPECT_TRUE(stored->contains("app_instalada")) << stored->toStdString();
  }
}

TEST(Atribucion, DirectChannelForRegistration) {
  Atribucion atribucion;
  EXPECT_EQ(tt::waitFor(atribucion.canal()), "directa");
  // The registration data carries the same channel under the key "channel".
  const QMap<QString, QString> alta = tt::waitFor(atribucion.paraElAlta());
  EXPECT_EQ(alta, (QMap<QString, QString>{{"channel", "directa"}}));
}
