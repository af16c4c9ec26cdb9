#include <gtest/gtest.h>

#include "core/config/app_config.h"
#include "features/reportes/data/reporte_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

class ReportesStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    signInAs(QStringLiteral("usr_demo"));
  }
};

TEST_F(ReportesStandInTest, TheBodyCarriesItsMembersInOrderWithTheTrimmedText) {
  ReporteRepositoryImpl repo(
      *api, [] { return std::optional<QString>(QStringLiteral("1.4.2+57")); },
      [] { return std::optional<QString>(QStringLiteral("Windows 11 Version 23H2")); });
  const Result<void> r = testing::waitFor(repo.enviar(QStringLiteral("  No conecta en el tren \n"), QStringLiteral("Fallo")));
  ASSERT_TRUE(r.isSuccess()) << r.error().toString().toStdString();
  // Compared byte for byte, so reordering members or adding whitespace fails here. The spaces and
  // newline around the message are gone, and plataforma comes from neither reader.
  EXPECT_EQ(onlyBody("POST", QStringLiteral("/reportes")),
            QByteArray(R"({"mensaje":"No conecta en el tren","tipo":"Fallo","version_app":"1.4.2+57",)"
                       R"("plataforma":"windows","version_so":"Windows 11 Version 23H2"})"));
  const auto sent = service.requestsTo("POST", QStringLiteral("/reportes"));
  EXPECT_TRUE(sent[0].bearer().has_value()) << "reports travel with the session's token";
}

// The two gaps differ on the wire: a throwing app version reader drops the version_app key, while
// an empty system version keeps version_so as null. Neither stops the report.
TEST_F(ReportesStandInTest, AnUnreadableVersionLeavesItOutAndAnUnreadableSystemSendsNull) {
  ReporteRepositoryImpl repo(
      *api, []() -> std::optional<QString> { throw std::runtime_error("no package information"); },
      [] { return std::optional<QString>(); });
  ASSERT_TRUE(testing::waitFor(repo.enviar(QStringLiteral("Una idea"), QStringLiteral("Idea"))).isSuccess());
  EXPECT_EQ(onlyBody("POST", QStringLiteral("/reportes")),
            QByteArray(R"({"mensaje":"Una idea","tipo":"Idea","plataforma":"windows","version_so":null})"));
}

TEST_F(ReportesStandInTest, AFailedPostIsTheServicesError) {
  ReporteRepositoryImpl repo(*api);
  service.script("POST", QStringLiteral("/reportes"),
                 dev::DevResponse::error(503, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Mantenimiento")), 5);
  const Result<void> r = testing::waitFor(repo.enviar(QStringLiteral("Pago doble"), QStringLiteral("Pago")));
  ASSERT_TRUE(r.isFailure());
  EXPECT_EQ(r.error().code(), QStringLiteral("INTERNAL_ERROR"));
  // The default version texts of this build.
  const auto body = json::parse(service.requestsTo("POST", QStringLiteral("/reportes")).front().body);
  // Must hold before body is dereferenced below.
  ASSERT_TRUE(body);
  // Same shape as the "1.4.2+57" above: version, plus sign, build number.
  EXPECT_EQ(json::text(*body, "version_app"), config::appVersion() + u'+' + config::buildNumber());
}

}  // namespace
}  // namespace tarnek::testing
