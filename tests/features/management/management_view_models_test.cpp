/*
 * Tests the management screens in two layers. The first half calls the pure rules for titles,
 * search, tiles, chips, usage bars, limits and invitation texts with an explicit language table.
 * The second half attaches view models to a harness that records repository calls, messages,
 * clipboard and share requests, and scripts the results. There the language is Spanish, and each
 * result must be scripted before the call that asks for it, since the tests read state right after
 * the call.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/config/app_config.h"
#include "core/l10n/active_locale.h"
#include "features/management/data/management_repository_impl.h"
#include "features/management/presentation/client_sheets_view_models.h"
#include "features/management/presentation/management_view_logic.h"
#include "features/management/presentation/management_view_models.h"
#include "support/management_harness.h"

namespace tarnek {
namespace {

namespace mv = management_view;
using tarnek::testing::ManagementHarness;

// The rule tests pass their language table as an argument, so they do not depend on the active
// language.
const AppLocalizations& en() { return AppLocalizations::english(); }
const AppLocalizations& es() { return AppLocalizations::spanish(); }

// Fills in what the filter and the list need. Clients made without an id share "x", which does no
// harm in the search table because it compares display names.
ManagedClientDto named(const char* name, const char* id = "x") {
  ManagedClientDto c;
  c.id = QString::fromUtf8(id);
  c.displayName = QString::fromUtf8(name);
  c.status = QStringLiteral("active");
  return c;
}

// The three values are set independently and need not agree, so a test can check the percentage
// rules and the byte text apart from each other.
ClientUsageDto usage(double percent, std::optional<std::int64_t> cap, std::int64_t bytes = 0) {
  ClientUsageDto u;
  u.percentageUsed = percent;
  u.dataCapGb = cap;
  u.bytesUsed = bytes;
  return u;
}

// Sets Spanish before and after, so a language left by an earlier test does not reach these
// checks, and none is left for later ones.
class Spanish : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage(QStringLiteral("es")); }
  void TearDown() override { ActiveLocale::instance().setLanguage(QStringLiteral("es")); }
};

// ---- screen rules

TEST(ManagementRules, TitleByRole) {
  EXPECT_EQ(mv::title(UserRole::admin, en()), "Management");
  EXPECT_EQ(mv::title(UserRole::seller, en()), "My clients");
  EXPECT_EQ(mv::title(UserRole::admin, es()), QString::fromUtf8("Gestión"));
  EXPECT_EQ(mv::title(UserRole::seller, es()), "Mis clientes");
  // A role other than admin gets the seller's title, plain users included.
  EXPECT_EQ(mv::title(UserRole::user, en()), "My clients");
}

struct SearchCase {
  const char* search;
  // Listed in the order of the input, because the filter keeps it and the comparison is by
  // position.
  QStringList names;
  const char* empty;  // the English text shown when nothing matches
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << '"' << c.search << '"'; }
class SearchTable : public ::testing::TestWithParam<SearchCase> {};
// Checks the list and the empty text with the same search, as both must agree on what counts as no
// search at all.
TEST_P(SearchTable, FiltersAndTellsEmptyApart) {
  const QVector<ManagedClientDto> clients{named("Ana Pérez"), named("Juan Anaya"), named("Mariana"), named("Luis")};
  QStringList got;
  for (const auto& c : mv::filter(clients, QString::fromUtf8(GetParam().search))) got << c.displayName;
  EXPECT_EQ(got, GetParam().names);
  EXPECT_EQ(mv::emptyText(QString::fromUtf8(GetParam().search), en()), QString::fromUtf8(GetParam().empty));
}
// A search of blanks alone behaves like none: the full list stays and the empty text speaks of
// having no clients. Other searches are used untrimmed and without regard to case, anywhere in the
// name. So "ANA" also finds "Mariana", while " an" finds "Juan Anaya" and not "Ana Pérez", whose
// name starts with the letters.
INSTANTIATE_TEST_SUITE_P(
    Searches, SearchTable,
    ::testing::Values(
        SearchCase{"", {"Ana Pérez", "Juan Anaya", "Mariana", "Luis"}, "You don't have any clients yet."},
        SearchCase{"   ", {"Ana Pérez", "Juan Anaya", "Mariana", "Luis"}, "You don't have any clients yet."},
        SearchCase{"ANA", {"Ana Pérez", "Juan Anaya", "Mariana"}, "No results for \"ANA\"."},
        SearchCase{"pér", {"Ana Pérez"}, "No results for \"pér\"."},
        // A leading blank is kept: only names with a blank before "an".
        SearchCase{" an", {"Juan Anaya"}, "No results for \" an\"."},
        SearchCase{"zz ", {}, "No results for \"zz \"."}));

TEST(ManagementRules, SpanishNoResultText) {
  // The search is quoted as typed, with its leading blank.
  EXPECT_EQ(mv::emptyText(QStringLiteral(" x"), es()), "Sin resultados para \" x\".");
  EXPECT_EQ(mv::emptyText(QString(), es()), QString::fromUtf8("Aún no tienes clientes."));
}

// The volumes are shown as whole GB: 12.5 becomes 13 and 2.49 becomes 2. The tiles are read by
// position, so their order of clients, balance and use is part of the check.
TEST(ManagementRules, SummaryTilesRoundHalvesUp) {
  ManagementSummaryDto s;
  s.totalClients = 7;
  s.balanceGb = 12.5;
  s.totalGbUsed = 2.49;
  const QVariantList tiles = mv::summaryTiles(s, en());
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_EQ(tiles[0].toMap().value("value"), "7");
  EXPECT_EQ(tiles[0].toMap().value("label"), "Clients");
  EXPECT_EQ(tiles[1].toMap().value("value"), "13 GB");
  EXPECT_EQ(tiles[1].toMap().value("label"), "Balance");
  EXPECT_EQ(tiles[2].toMap().value("value"), "2 GB");
  EXPECT_EQ(mv::summaryTiles(s, es())[2].toMap().value("label"), "Consumo");
}

// The last row is a status outside the known set: it is shown as it came, in both languages, with
// the same grey as an expired client.
TEST(ManagementRules, StatusChips) {
  struct Case {
    const char* status;
    const char* en;
    const char* es;
    const char* color;
  } cases[] = {{"active", "Active", "Activo", "#00C853"},        {"expired", "Expired", "Expirado", "#9E9E9E"},
               {"suspended", "Suspended", "Suspendido", "#FF9800"}, {"pending", "Not redeemed", "Sin canjear", "#FF9800"},
               {"revoked", "Revoked", "Revocado", "#E53935"},      {"paused", "paused", "paused", "#9E9E9E"}};
  for (const auto& c : cases) {
    EXPECT_EQ(mv::statusChip(c.status, en()).text, c.en) << c.status;
    EXPECT_EQ(mv::statusChip(c.status, es()).text, c.es) << c.status;
    EXPECT_EQ(mv::statusChip(c.status, en()).color, c.color) << c.status;
  }
}

TEST(ManagementRules, UsageBarWarningAndLevels) {
  struct Case {
    double percent;
    std::optional<std::int64_t> cap;
    double fraction;
    const char* color;
    bool warning;
  } cases[] = {{80, 10, 0.8, "#FF5722", true},     {79.9, 10, 0.799, "#FFC107", false}, {100, 10, 1.0, "#E53935", true},
               {49.9, 10, 0.499, "#4CAF50", false}, {50, 10, 0.5, "#FFC107", false},
               // No cap: an empty bar and never the warning, whatever the percentage.
               {95, std::nullopt, 0, "#FF5722", false}};
  // The last row shows that the colour follows the percentage even without a cap, while the
  // fraction and the warning need one.
  for (const auto& c : cases) {
    const auto bar = mv::usageBar(usage(c.percent, c.cap), en());
    EXPECT_DOUBLE_EQ(bar.fraction, c.fraction) << c.percent;
    EXPECT_EQ(bar.color, c.color) << c.percent;
    EXPECT_EQ(bar.warning, c.warning) << c.percent;
    EXPECT_EQ(bar.warningText, c.warning ? "(>80% used)" : "") << c.percent;
  }
  EXPECT_EQ(mv::usageBar(usage(0, std::nullopt), en()).line, "0 B / No limit");
  // 8589934592 bytes divided by 1073741824 are 8.00 GB. The line is built from the bytes and the
  // cap, so the percentage of 0 passed here has no influence on it.
  EXPECT_EQ(mv::usageBar(usage(0, 10, 8589934592), es()).line, "8.00 GB / 10 GB");
  EXPECT_EQ(mv::usageBar(usage(90, 10), es()).warningText, "(>80% usado)");
}

// Accepts a positive whole number with optional blanks around it and an optional plus sign. The
// largest 64-bit value passes, and a longer number is refused instead of being cut to that value,
// so a typing mistake cannot turn into a huge limit.
TEST(ManagementRules, LimitInput) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> gb;
  } cases[] = {{" 25 ", 25},  {"25", 25},           {"+7", 7}, {"2.5", std::nullopt}, {"0", std::nullopt},
               {"-3", std::nullopt}, {"", std::nullopt}, {"2 5", std::nullopt}, {"abc", std::nullopt},
               {"99999999999999999999", std::nullopt}, {"9223372036854775807", 9223372036854775807}};
  for (const auto& c : cases) EXPECT_EQ(mv::parseLimit(QString::fromUtf8(c.text)), c.gb) << c.text;
}

// ---- invitation

struct InvitationCase {
  const char* name;
  // No value and an empty text are different cases: the first selects the sign-in text, the second
  // still selects the one with a code.
  std::optional<QString> code;
  std::optional<QString> plan;
  std::optional<std::int64_t> days;
  const char* english;  // lines 7.. (after the install block), then the closing block
  const char* spanish;
};
void PrintTo(const InvitationCase& c, std::ostream* os) { *os << c.name; }
class InvitationTexts : public ::testing::TestWithParam<InvitationCase> {};
// Puts the expected message together from three parts: a fixed head, the table's middle with the
// link filled in, and a fixed closing line. Comparing the whole text catches a lost blank line as
// well as a wrong word.
TEST_P(InvitationTexts, Golden) {
  const auto& c = GetParam();
  // The second code point is a variation selector that asks for the emoji form; without it the
  // text would differ from the expected one.
  const QString shield = QString::fromUcs4(U"\U0001F6E1\uFE0F");
  // The addresses come from the configuration, so changing them there does not break the expected
  // texts.
  const QString site = config::siteBaseUrl() + "/download";
  const QString store = config::storeListingUrl();
  const QString headEn = "Hi! You now have access to TarnekVPN. " + shield + "\n\n1) Install the app:\n   Android: " + store +
                         "\n   Windows or another device: " + site + "\n\n";
  const QString headEs = QString::fromUtf8("¡Hola! Ya tienes acceso a TarnekVPN. ") + shield +
                         "\n\n1) Instala la app:\n   Android: " + store + "\n   Windows u otro equipo: " + site + "\n\n";
  // Without a code there is no link. The table text for that case has no %1 either, so arg()
  // leaves it as it is.
  const QString link = c.code ? mv::redeemUrl(*c.code) : QString();
  EXPECT_EQ(ShareAccessViewModel::buildInvitation(en(), c.code, c.plan, c.days),
            headEn + QString::fromUtf8(c.english).arg(link) + "\nAny questions, message us on WhatsApp.\n");
  EXPECT_EQ(ShareAccessViewModel::buildInvitation(es(), c.code, c.plan, c.days),
            headEs + QString::fromUtf8(c.spanish).arg(link) + QString::fromUtf8("\nCualquier duda, escríbenos por WhatsApp.\n"));
}
// Days count only next to a plan: "Premium" with 30 gives "Premium · 30 days", while 30 days alone
// give the same text as a code without details.
INSTANTIATE_TEST_SUITE_P(
    Branches, InvitationTexts,
    ::testing::Values(
        InvitationCase{"no code", std::nullopt, "Premium", 30, "2) Sign in with the details we shared with you.\n",
                       "2) Inicia sesión con los datos que te compartimos.\n"},
        InvitationCase{"code only", "AB-12", std::nullopt, std::nullopt,
                       "2) Open it and redeem your code:\n   AB-12\n\n   Or tap this link and it does both steps:\n   %1\n",
                       "2) Ábrela y canjea tu código:\n   AB-12\n\n   O toca este enlace y hace los dos pasos:\n   %1\n"},
        InvitationCase{"plan without days", "AB-12", "Premium", std::nullopt,
                       "2) Open it and redeem your code:\n   AB-12\n   Plan: Premium\n\n"
                       "   Or tap this link and it does both steps:\n   %1\n",
                       "2) Ábrela y canjea tu código:\n   AB-12\n   Plan: Premium\n\n"
                       "   O toca este enlace y hace los dos pasos:\n   %1\n"},
        InvitationCase{"plan and days", "AB-12", "Premium", 30,
                       "2) Open it and redeem your code:\n   AB-12\n   Plan: Premium · 30 days\n\n"
                       "   Or tap this link and it does both steps:\n   %1\n",
                       "2) Ábrela y canjea tu código:\n   AB-12\n   Plan: Premium · 30 días\n\n"
                       "   O toca este enlace y hace los dos pasos:\n   %1\n"},
        InvitationCase{"days without plan", "AB-12", std::nullopt, 30,
                       "2) Open it and redeem your code:\n   AB-12\n\n   Or tap this link and it does both steps:\n   %1\n",
                       "2) Ábrela y canjea tu código:\n   AB-12\n\n   O toca este enlace y hace los dos pasos:\n   %1\n"},
        // An empty code takes the code branch: line 8 holds only its blanks.
        InvitationCase{"empty code", QString(""), std::nullopt, std::nullopt,
                       "2) Open it and redeem your code:\n   \n\n   Or tap this link and it does both steps:\n   %1\n",
                       "2) Ábrela y canjea tu código:\n   \n\n   O toca este enlace y hace los dos pasos:\n   %1\n"}));

// The code is trimmed and then encoded, so "  AB 12 " ends as "AB%2012". Characters such as &, =
// and # would otherwise end the value early, and a plain + is often read back as a blank, hence
// "%2B".
TEST(RedeemUrl, EncodesTheTrimmedCodeAsAQueryValue) {
  const QString base = "https://" + config::webAppHost() + "/redeem?code=";
  struct Case {
    const char* code;
    const char* query;
  } cases[] = {{"AB-12", "AB-12"},       {"  AB 12 ", "AB%2012"}, {"a+b", "a%2Bb"}, {"a&b=c#d", "a%26b%3Dc%23d"},
               {"x/y?z", "x%2Fy%3Fz"}, {"ñ", "%C3%B1"},        {"", ""},          {"50%", "50%25"}};
  for (const auto& c : cases) EXPECT_EQ(mv::redeemUrl(QString::fromUtf8(c.code)), base + c.query) << c.code;
}

// ---- view models over the harness

class ManagementViewModels : public Spanish {
 protected:
  // Each test gets its own harness, so recorded calls, messages and the session cache start empty.
  ManagementHarness h;
  ManagedClientDto client() {
    // Goes through the real reader instead of setting fields, so derived values agree with each
    // other: 8 of 10 GB gives exactly 80 %, the point where the warning begins.
    auto row = ManagementRepositoryImpl::clienteDesdeCodigo(json::Json::parse(
        R"({"id":"c1","label":"Ana","status":"active","redeemed":true,"data_used_gb":8,"data_quota_gb":10,"code":"AB-1","plan":"Premium","duration_days":30})"));
    return row;
  }
};

TEST_F(ManagementViewModels, ScreenFollowsTheOverviewAndSearch) {
  // Three kinds of client: one complete, one without a code and one without an id.
  h.repository.overview = Success{ManagementOverviewDto(QString(), ManagementSummaryDto{3, 1, 0, 8, 12.5},
                                                        {client(), named("Luis", "c2"), named("Sin id", "")})};
  ManagementViewModel vm;
  // Attaching already loads the overview, which is why the result is scripted above it.
  vm.attach(h.deps());
  EXPECT_EQ(vm.state(), "data");
  EXPECT_EQ(vm.title(), "Mis clientes");
  // The role is read again when title() is called, so a change shows without attaching again.
  h.role = UserRole::admin;
  EXPECT_EQ(vm.title(), QString::fromUtf8("Gestión"));
  EXPECT_EQ(vm.tiles()[1].toMap().value("value"), "13 GB");
  ASSERT_EQ(vm.clients().size(), 3);
  const QVariantMap first = vm.clients()[0].toMap();
  EXPECT_EQ(first.value("chipText"), "Activo");
  EXPECT_TRUE(first.value("usage").toMap().value("warning").toBool()) << "exactly 80 % with a cap";
  EXPECT_EQ(first.value("code"), "AB-1");
  EXPECT_FALSE(vm.clients()[1].toMap().contains("code")) << "absent stays undefined for the share sheet";
  vm.setSearchText(QStringLiteral("lu"));
  ASSERT_EQ(vm.clients().size(), 1);
  vm.setSearchText(QStringLiteral("zz"));
  EXPECT_EQ(vm.emptyText(), "Sin resultados para \"zz\".");

  QSignalSpy open(&vm, &ManagementViewModel::openClientRequested);
  // This call must be ignored, so the single signal counted below belongs to "c2".
  vm.open(QString());
  vm.open(QStringLiteral("c2"));
  ASSERT_EQ(open.size(), 1) << "a client without an id has no detail page";
  EXPECT_EQ(open[0][0].toString(), "c2");

  // Forgets the first load, so the list below holds just what clientCreated() causes.
  h.repository.calls.clear();
  vm.clientCreated();
  EXPECT_EQ(h.repository.calls, QStringList{"overview"});
  // The error replaces a list that was already on screen: after a failed refresh the state does
  // not stay at "data".
  h.repository.overview = Failure{AppError(QStringLiteral("FORBIDDEN"), QStringLiteral("No"))};
  vm.refresh();
  EXPECT_EQ(vm.state(), "error");
  EXPECT_EQ(vm.error().value("code"), "FORBIDDEN");
}

// The search text is kept in the shared providers and not in the view model, so it would survive
// into the next visit if leaving the screen did not clear it.
TEST_F(ManagementViewModels, SearchTextIsDiscardedWithTheScreen) {
  {
    // The inner block ends the view model's life before the last check.
    ManagementViewModel vm;
    vm.attach(h.deps());
    vm.setSearchText(QStringLiteral("ana"));
    EXPECT_EQ(h.providers.search().value(), "ana");
  }
  EXPECT_EQ(h.providers.search().value(), "");
}

// The cached detail belongs to the providers. It outlives the view model that loaded it and ends
// with the session.
TEST_F(ManagementViewModels, DetailCacheLivesForTheSessionOnly) {
  h.repository.client = Success{client()};
  {
    ClientDetailViewModel vm;
    vm.attach(h.deps());
    vm.setClientId(QStringLiteral("c1"));
    EXPECT_EQ(vm.state(), "data");
    EXPECT_EQ(vm.infoTiles().size(), 4);
    EXPECT_EQ(vm.infoTiles()[0].toMap().value("value"), "Premium");
  }
  // Made after the first view model is gone, so the answer it shows can come only from the cache.
  ClientDetailViewModel again;
  again.attach(h.deps());
  again.setClientId(QStringLiteral("c1"));
  EXPECT_EQ(h.repository.calls, QStringList{"get c1"}) << "kept for the rest of the session";
  h.providers.resetSession();
  // The second view model is still attached during the reset, and the two of them together cause
  // just one more fetch.
  ClientDetailViewModel fresh;
  fresh.attach(h.deps());
  fresh.setClientId(QStringLiteral("c1"));
  EXPECT_EQ(h.repository.calls, (QStringList{"get c1", "get c1"})) << "a new session fetches again";
}

TEST_F(ManagementViewModels, CreateRefusesBlankNameAndKeepsTheSheetOnFailure) {
  CreateClientViewModel vm;
  vm.attach(h.deps());
  QSignalSpy created(&vm, &CreateClientViewModel::created);
  // The preselected size, one of the six choices on offer.
  EXPECT_EQ(vm.selectedGb(), 30);
  EXPECT_EQ(vm.choices().size(), 6);
  // A blank name is caught in the view model: a message appears and the repository is not called.
  vm.submit(QStringLiteral("   "));
  EXPECT_TRUE(h.repository.calls.isEmpty());
  EXPECT_EQ(h.snacks, QStringList{"error: Introduce un nombre para el cliente."});
  h.repository.created = Failure{AppError(QStringLiteral("INSUFFICIENT_BALANCE"), QStringLiteral("Sin saldo suficiente."))};
  vm.setSelectedGb(20);
  vm.setSelectedGb(7);  // not a choice
  // The name is trimmed here, before the repository sees it, as the recorded call shows. The
  // rename action further down passes its text on untouched.
  vm.submit(QStringLiteral("  Ana Pérez "));
  EXPECT_EQ(h.repository.calls, QStringList{QString::fromUtf8("create Ana Pérez 20")});
  EXPECT_EQ(created.size(), 0) << "a failure leaves the sheet open";
  EXPECT_FALSE(vm.busy());
  EXPECT_EQ(vm.selectedGb(), 20) << "with its values";
  EXPECT_EQ(h.snacks.last(), "error: Sin saldo suficiente.");
  h.repository.created = Success{CreateVoucherResultDto{"9", "Ana", "TK-1", std::nullopt, 30}};
  // The same view model is used again, which works because the failed attempt cleared its busy
  // flag.
  vm.submit(QStringLiteral("Ana"));
  ASSERT_EQ(created.size(), 1);
  const QVariantMap result = created[0][0].toMap();
  EXPECT_EQ(result.value("code"), "TK-1");
  // An absent plan is left out of the map instead of being stored as an empty text, so the
  // receiver can tell the two apart.
  EXPECT_FALSE(result.contains("planName"));
}

TEST_F(ManagementViewModels, ActionsRenameAndLimit) {
  ClientActionsViewModel vm;
  vm.attach(h.deps());
  // The sheet gets the same kind of map that the list hands out, not the record itself, so the
  // fields it shows must be present in clientMap.
  vm.setClient(mv::clientMap(client(), es()));
  QSignalSpy closed(&vm, &ClientActionsViewModel::closeRequested);
  // The second entry is the data limit, with the current cap as its subtitle.
  EXPECT_EQ(vm.entries()[1].toMap().value("subtitle"), "10 GB / mes");
  EXPECT_EQ(vm.limitInitial(), "10");
  EXPECT_EQ(vm.renameInitial(), "Ana");
  vm.rename(QStringLiteral("   "));
  EXPECT_TRUE(h.repository.calls.isEmpty()) << "a blank rename does nothing";
  // Each of the four inputs must give its own message, which the count below confirms, and none
  // may reach the repository.
  for (const char* bad : {"2.5", "0", "-3", "99999999999999999999"}) vm.setLimit(QString::fromUtf8(bad));
  EXPECT_TRUE(h.repository.calls.isEmpty());
  EXPECT_EQ(h.snacks.count("error: Introduce un número válido de GB."), 4);
  h.repository.client = Failure{AppError(QStringLiteral("NOT_FOUND"), QStringLiteral("No está."))};
  // The blanks are removed while parsing, so the repository receives the number 25.
  vm.setLimit(QStringLiteral(" 25 "));
  EXPECT_EQ(h.repository.calls, QStringList{"limit c1 25"});
  EXPECT_EQ(closed.size(), 0) << "a failure keeps the sheet open";
  h.repository.client = Success{client()};
  vm.rename(QStringLiteral("  Ana P.  "));
  // The double blanks are the untrimmed text itself, passed on as typed.
  EXPECT_EQ(h.repository.calls.last(), "rename c1   Ana P.  ") << "the repository trims";
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(h.snacks.last(), "success: Cliente renombrado");
}

// The same sheet opens from several places. Whether a revocation also closes the detail page
// depends on setClosesOnRevoke, not on the client it was opened for.
TEST_F(ManagementViewModels, RevokePathsOnlyTheDetailMenuClosesThePage) {
  h.repository.client = Success{client()};
  ClientDetailViewModel detail;
  detail.attach(h.deps());
  detail.setClientId(QStringLiteral("c1"));
  QSignalSpy pageClosed(&detail, &ClientDetailViewModel::closeRequested);

  // From the list or the detail's Manage button: no page to close.
  ClientActionsViewModel fromList;
  fromList.attach(h.deps());
  fromList.setClient(detail.client());
  fromList.revoke();
  EXPECT_EQ(pageClosed.size(), 0);
  EXPECT_EQ(h.snacks.last(), "success: Acceso revocado");
  // One "get c1" is the detail's first load and the other follows the revocation. Without the
  // second the open page would go on showing the old state.
  EXPECT_EQ(h.repository.calls.count("get c1"), 2) << "the revocation refreshes the cached detail";

  // A failure shows the error and keeps the sheet open.
  ClientActionsViewModel fromMenu;
  fromMenu.attach(h.deps());
  fromMenu.setClient(detail.client());
  // Names the page to close after a successful revocation. The earlier sheet did not set it, so
  // its revocation left the page open.
  fromMenu.setClosesOnRevoke(&detail);
  QSignalSpy sheetClosed(&fromMenu, &ClientActionsViewModel::closeRequested);
  h.repository.revoked = Failure{AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Sin red"))};
  fromMenu.revoke();
  EXPECT_EQ(sheetClosed.size(), 0);
  EXPECT_EQ(pageClosed.size(), 0);
  // The same sheet tries again after the failure, and now closes itself and the page once each.
  h.repository.revoked = Success{};
  fromMenu.revoke();
  EXPECT_EQ(sheetClosed.size(), 1);
  EXPECT_EQ(pageClosed.size(), 1) << "the app-bar menu closes the page";
}

TEST_F(ManagementViewModels, CopyAndShareThroughTheSeams) {
  ShareAccessViewModel vm;
  vm.attach(h.deps());
  vm.setCode(QStringLiteral("AB-1"));
  vm.setPlanName(QStringLiteral("Premium"));
  vm.setDurationDays(30);
  EXPECT_TRUE(vm.hasCode());
  EXPECT_EQ(vm.codeChipName(), "Copiar: AB-1");
  vm.copy();
  ASSERT_EQ(h.clipboard.sets.size(), 1);
  // The clipboard gets the whole invitation, while copyCode() further down puts just the code
  // there.
  EXPECT_EQ(h.clipboard.text(), vm.invitation());
  EXPECT_EQ(h.snacks.last(), QString::fromUtf8("success: Invitación copiada al portapapeles"));
  // The count is kept because sharing through the panel must add no message.
  const int snacks = static_cast<int>(h.snacks.size());
  vm.share();
  EXPECT_EQ(h.share.shared, QStringList{vm.invitation()});
  EXPECT_EQ(h.snacks.size(), snacks) << "the panel took it: no message";
  // When the text ends on the clipboard instead of a panel, the user is told with the same message
  // as for a plain copy.
  h.share.outcome = ShareService::Outcome::copied;
  vm.share();
  EXPECT_EQ(h.snacks.last(), QString::fromUtf8("success: Invitación copiada al portapapeles"));
  vm.copyCode();
  EXPECT_EQ(h.clipboard.text(), "AB-1");
  EXPECT_EQ(h.snacks.last(), QString::fromUtf8("success: Código copiado"));
  // An invalid QVariant is how an undefined QML value arrives. The invitation then changes to the
  // sign-in text, although plan and days are still set.
  vm.setCode(QVariant());
  EXPECT_FALSE(vm.hasCode());
  EXPECT_TRUE(vm.invitation().contains(QString::fromUtf8("2) Inicia sesión con los datos que te compartimos.")));
  vm.setCode(QVariant::fromValue(nullptr));
  EXPECT_FALSE(vm.hasCode()) << "null from QML is absent";
}

// The service tries the panel first and falls back to the clipboard, and its result says which of
// the two happened, so the caller can choose the message.
TEST(SystemShareService, CopiesWhenNoPanelTakesTheText) {
  tarnek::testing::RecordingClipboard clipboard;
  QStringList panel;
  // No panel function is given at all, so the text goes straight to the clipboard.
  SystemShareService none(clipboard, {});
  EXPECT_EQ(none.share("hola"), ShareService::Outcome::copied);
  EXPECT_EQ(clipboard.text(), "hola");
  // This panel sees the text but returns false, which counts as not taken, so the text is copied
  // as well.
  SystemShareService refusing(clipboard, [&](const QString& t) { panel << t; return false; });
  EXPECT_EQ(refusing.share("dos"), ShareService::Outcome::copied);
  SystemShareService taking(clipboard, [&](const QString& t) { panel << t; return true; });
  EXPECT_EQ(taking.share("tres"), ShareService::Outcome::shared);
  EXPECT_EQ(panel, (QStringList{"dos", "tres"}));
  // "tres" is missing here: once the panel accepts a text, the clipboard keeps what it held
  // before.
  EXPECT_EQ(clipboard.sets, (QStringList{"hola", "dos"}));
}

}  // namespace
}  // namespace tarnek
