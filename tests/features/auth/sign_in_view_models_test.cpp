/*
 * Runs the view models of the sign-in, registration, recovery, lock and welcome screens without a
 * user interface and checks what they send and what they ask of their screen. A view model reaches
 * the session through the notifier in SignInServices, the notifier calls the recording repository,
 * and that logs the arguments before it answers, mostly from a scripted fake. In the other
 * direction, the view model's signals are written as text into Requests. Time is virtual: a test
 * acts, may look at the state in between, then calls settle() to let pending work finish and
 * compares the logs. The interface language is process-wide state, so the fixture sets it around
 * each test.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <utility>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/account_view_models.h"
#include "features/auth/presentation/code_login_view_models.h"
#include "features/auth/presentation/login_view_model.h"
#include "features/auth/presentation/sign_in_validators.h"
#include "features/onboarding/presentation/welcome_view_model.h"
#include "support/fake_auth_repository.h"

using namespace tarnek;
using tarnek::testing::FakeAuthRepository;

namespace {

// The scripted repository, plus the arguments it is given and a delay for every call (the
// scripted one has none for the e-mailed code and the recovery request).
class RecordingRepository final : public AuthRepository {
 public:
  // The fake and pause() share this one scheduler, so a single advance() moves the delays of both.
  explicit RecordingRepository(Scheduler& scheduler) : scheduler_(scheduler), fake(scheduler) {}

  QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool remember) override {
    // The flag goes through the integer form of arg, so a remembered sign-in ends in [1]. Blanks
    // inside the brackets stay visible, which lets tests tell trimmed input from raw input.
    args << QStringLiteral("login[%1][%2][%3]").arg(email, password).arg(remember);
    return fake.login(email, password, remember);
  }
  QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString token) override {
    // The token is passed on but left out of the log, so a test that compares this entry checks
    // the code alone.
    args << QStringLiteral("verify2fa[%1]").arg(code);
    return fake.verify2fa(code, token);
  }
  QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                        std::optional<QString> referral) override {
    // Keeps a missing referral apart from an empty one: no value logs as "none", an empty string
    // as "=", and AMIGO as "=AMIGO".
    args << QStringLiteral("register[%1][%2][%3]").arg(email, password, referral ? "=" + *referral : "none");
    return fake.registerAccount(email, password, referral);
  }
  QCoro::Task<Result<QString>> requestEmailCode(QString email) override {
    // Logged before the first suspension, so the call can be seen in args while its answer is
    // still pending.
    args << QStringLiteral("requestEmailCode[%1]").arg(email);
    co_await pause();
    // Handing the member over as const keeps it from being moved from, so the same scripted answer
    // serves the next call too.
    co_return std::as_const(emailCodeResult);
  }
  QCoro::Task<Result<AuthResponse>> loginWithEmailCode(QString code, QString email) override {
    // The address is logged first although the code is the first parameter.
    args << QStringLiteral("emailCode[%1][%2]").arg(email, code);
    return fake.loginWithEmailCode(code, email);
  }
  QCoro::Task<Result<AuthResponse>> loginWithVoucherCode(QString code) override {
    args << QStringLiteral("voucher[%1]").arg(code);
    return fake.loginWithVoucherCode(code);
  }
  QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) override {
    args << QStringLiteral("forgot[%1]").arg(email);
    co_await pause();
    co_return std::as_const(forgotResult);
  }
  // The session and biometric calls are forwarded without an entry, apart from logout, so they
  // don't disturb tests that compare the whole of args or its size.
  QCoro::Task<Result<AuthResponse>> refreshToken() override { return fake.refreshToken(); }
  QCoro::Task<Result<bool>> restoreSession() override { return fake.restoreSession(); }
  QCoro::Task<Result<void>> clearSession() override { return fake.clearSession(); }
  QCoro::Task<Result<void>> logout() override {
    args << QStringLiteral("logout");
    return fake.logout();
  }
  QCoro::Task<bool> isBiometricEnabled() override { return fake.isBiometricEnabled(); }
  QCoro::Task<Result<void>> setBiometricEnabled(bool on) override { return fake.setBiometricEnabled(on); }
  bool isAuthenticated() const override { return fake.isAuthenticated(); }
  std::optional<UserDto> currentUser() const override { return fake.currentUser(); }

  // These two answers are set on this class, not on the fake. They succeed unless a test replaces
  // them.
  Result<QString> emailCodeResult = Success{QString()};
  Result<ForgotPasswordResponse> forgotResult = Success{ForgotPasswordResponse{"ok"}};
  QStringList args;

 private:
  // Uses the fake's delay so that one setting slows every delayed call alike. With a delay of zero
  // it finishes without touching the scheduler, and the caller goes on at once.
  QCoro::Task<void> pause() {
    if (fake.delay.count() > 0) co_await scheduler_.sleep(fake.delay);
  }
  Scheduler& scheduler_;

 public:
  FakeAuthRepository fake;
};

// What a view model asked of its screen, in order.
struct Requests {
  // All four signals go into one list, so tests can check their order across kinds as well as
  // their text. Entries look like "push /auth/register" or "error: some text".
  QStringList log;
  void watch(SignInViewModel& vm) {
    // The lambdas capture this object and have no context object, so the connection lasts as long
    // as the view model. The Requests object must therefore outlive each view model it watches; a
    // second watch() on the same one would log everything twice.
    QObject::connect(&vm, &SignInViewModel::navigateTo, [this](const QString& l) { log << "go " + l; });
    QObject::connect(&vm, &SignInViewModel::pushTo, [this](const QString& l) { log << "push " + l; });
    QObject::connect(&vm, &SignInViewModel::closeScreen, [this](const QString& l) { log << "close " + l; });
    QObject::connect(&vm, &SignInViewModel::snackBar,
                     [this](const QString& text, const QString& kind) { log << kind + ": " + text; });
  }
};

// Holds one session stack per test. View models made in a test body are destroyed before these
// members, so the notifier and the logs they point to are still there.
class SignInTest : public ::testing::Test {
 protected:
  // The locale is a singleton that outlives the fixture. Setting it before and after means a test
  // that switches to English can't change the Spanish texts expected by the next one.
  void SetUp() override { ActiveLocale::instance().setLanguage(QStringLiteral("es")); }
  void TearDown() override { ActiveLocale::instance().setLanguage(QStringLiteral("es")); }

  template <class VM>
  std::unique_ptr<VM> make() {
    // Services are set before the signals are watched, so anything emitted directly from
    // setServices() is missed here. A test that cares about that moment has to connect first and
    // build the view model itself.
    auto vm = std::make_unique<VM>();
    vm->setServices(services());
    requests.watch(*vm);
    return vm;
  }
  SignInServices services() {
    // The result is a plain value, so a test can change one member, such as the notifier or
    // markOnboarded, before handing it over. The callbacks write to the fixture's log, not to
    // requests.log.
    SignInServices s;
    s.notifier = &notifier;
    s.markOnboarded = [this] { log << "onboarded"; };
    s.recordRegistrationStarted = [this] { log << "registroIniciado"; };
    return s;
  }
  // Five virtual seconds exceed the longest delay used in these tests, 500 ms, so nothing scripted
  // is still pending afterwards.
  void settle() { scheduler.advance(Millis(5'000)); }
  // A login failure with this code is what makes the session ask for a second factor instead of
  // showing an error.
  static AppError requires2fa() {
    return AppError("REQUIRES_2FA", "2FA requerido", nlohmann::ordered_json{{"temp_token", "t1"}});
  }

  // The order of these members matters: the repository refers to the scheduler and the notifier to
  // both. They are built in this order and destroyed in reverse, so no reference dangles.
  ManualScheduler scheduler;
  RecordingRepository repo{scheduler};
  AuthNotifier notifier{repo, {}, scheduler};
  Requests requests;
  // Calls made through the service callbacks. It is separate from requests.log, which holds what
  // the view models signalled.
  QStringList log;
};

// ---- field checks ---------------------------------------------------------------------------

TEST(SignInValidatorsTest, Email) {
  struct Case {
    const char* text;
    // An empty complaint means that the field is accepted; the validators use an empty string for
    // "no error".
    const char* complaint;
  } cases[] = {
      {"", "Ingresa tu correo"},
      {"   ", "Ingresa tu correo"},
      {"ana@example.com", ""},
      {"  ana@example.com \t", ""},
      {"a.b+c-d_e@sub-domain.example.co", ""},
      {"ana@localhost", "Correo no válido"},
      {"ana@example..com", "Correo no válido"},
      {"ana@example.com.", "Correo no válido"},
      {"ana example@example.com", "Correo no válido"},
      {"anañ@example.com", "Correo no válido"},  // \w is ASCII only
      {"ana@exámple.com", "Correo no válido"},
      {"@example.com", "Correo no válido"},
  };
  for (const auto& c : cases) {
    // The tables hold UTF-8 bytes, so both the input and the expected text are decoded explicitly
    // before they are compared.
    EXPECT_EQ(SignInValidators::email(QString::fromUtf8(c.text), AppLocalizations::spanish()),
              QString::fromUtf8(c.complaint))
        << c.text;
  }
  EXPECT_EQ(SignInValidators::email("ana@localhost", AppLocalizations::english()), "Invalid email");
  EXPECT_EQ(SignInValidators::email(" ", AppLocalizations::english()), "Enter your email");
}

TEST(SignInValidatorsTest, Passwords) {
  const auto& es = AppLocalizations::spanish();
  EXPECT_EQ(SignInValidators::loginPassword("", es), "Ingresa tu contraseña");
  // Blanks count as a password when signing in, since the password is sent exactly as typed.
  // Trimming here would lock out a user whose password consists of spaces.
  EXPECT_EQ(SignInValidators::loginPassword("   ", es), "");
  // Length is counted in characters, not UTF-8 bytes: "ñandú12" has 7 characters but 9 bytes, so a
  // byte count would wrongly let it pass the minimum of 8. Eight spaces are long enough.
  struct Case {
    const char* text;
    const char* complaint;
  } cases[] = {{"", "Ingresa una contraseña"},
               {"1234567", "Mínimo 8 caracteres"},
               {"12345678", ""},
               {"        ", ""},
               {"ñandú12", "Mínimo 8 caracteres"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SignInValidators::newPassword(QString::fromUtf8(c.text), es), QString::fromUtf8(c.complaint)) << c.text;
  }
  // The comparison is exact; one trailing space in the second field is a mismatch.
  EXPECT_EQ(SignInValidators::confirmation("secreto123", "secreto123 ", es), "Las contraseñas no coinciden");
  EXPECT_EQ(SignInValidators::confirmation("secreto123", "secreto123", es), "");
  EXPECT_EQ(SignInValidators::newPassword("short", AppLocalizations::english()), "Minimum 8 characters");
}

TEST(SignInValidatorsTest, CodesAndDigits) {
  const auto& es = AppLocalizations::spanish();
  EXPECT_EQ(SignInValidators::sixDigits("12345", es), "Ingresa los 6 dígitos");
  EXPECT_EQ(SignInValidators::sixDigits("123456", es), "");
  struct Case {
    const char* typed;
    // What is left after filtering. Non-digits are dropped first and the rest is cut to six, so "
    // 123 456 " gives all six digits and "1234567" loses its last one. Digits of other scripts are
    // dropped as well.
    const char* kept;
  } cases[] = {{"abc", ""}, {"12a34", "1234"}, {" 123 456 ", "123456"}, {"1234567", "123456"}, {"١٢٣", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SignInValidators::digitsOnly(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept)) << c.typed;
  }
  EXPECT_EQ(SignInValidators::encodedCode("  \t "), "");
  // The code is trimmed, then percent-encoded for use in a route. The inner space becomes %20, and
  // + and / become %2B and %2F, so they can't be read as a space or a path separator.
  EXPECT_EQ(SignInValidators::encodedCode(" T-AB C+1/ "), "T-AB%20C%2B1%2F");
}

TEST(UpperCaseFormatterTest, UpperCasesAndKeepsTheSelection) {
  // The first value is the text before the edit, the second the text after it. The selection must
  // come from the second, 3 to 5, and not from the old caret at 4; upper-casing leaves the length
  // of this text unchanged, so those positions still fit.
  const auto out = UpperCaseFormatter{}.formatEditUpdate({"t-ab", 4, 4}, {"t-abñc", 3, 5});
  EXPECT_EQ(out.text, QString::fromUtf8("T-ABÑC"));
  EXPECT_EQ(out.selectionStart, 3);
  EXPECT_EQ(out.selectionEnd, 5);
}

// ---- password sign-in -----------------------------------------------------------------------

TEST_F(SignInTest, LoginSendsTheTrimmedAddressAndThePasswordAsTyped) {
  auto vm = make<LoginViewModel>();
  vm->setEmail("  ana@example.com ");
  // Three blanks are a valid password here and must arrive untouched, while the address loses its
  // outer spaces.
  vm->setPassword("   ");
  vm->submit();
  settle();
  EXPECT_EQ(repo.args, QStringList{"login[ana@example.com][   ][1]"});
}

TEST_F(SignInTest, LoginComplaintsShowFromTheFirstEditOrAfterSubmitAndStopTheSignIn) {
  auto vm = make<LoginViewModel>();
  EXPECT_EQ(vm->emailError(), "");
  EXPECT_EQ(vm->passwordError(), "");
  // An edit reveals the complaint of the edited field alone; the untouched password stays quiet
  // until submit() reveals both.
  vm->setEmail("ana@example");
  EXPECT_EQ(vm->emailError(), "Correo no válido");
  EXPECT_EQ(vm->passwordError(), "");
  vm->submit();
  EXPECT_EQ(vm->passwordError(), "Ingresa tu contraseña");
  // Time is advanced before the log is checked, so a call that was merely postponed would show up
  // too.
  settle();
  EXPECT_TRUE(repo.args.isEmpty());
  // The complaint is worked out in the current language when it is read, so an error already on
  // screen changes its text after a language switch.
  ActiveLocale::instance().setLanguage("en");
  EXPECT_EQ(vm->emailError(), "Invalid email");
}

TEST_F(SignInTest, EyeButtonTooltipFollowsTheFlag) {
  auto vm = make<LoginViewModel>();
  EXPECT_TRUE(vm->passwordHidden());
  EXPECT_EQ(vm->eyeTooltip(), "Mostrar la contraseña");
  vm->setPasswordHidden(false);
  EXPECT_EQ(vm->eyeTooltip(), "Ocultar la contraseña");
}

TEST_F(SignInTest, ReactionToSessionChanges) {
  // Two errors with equal contents but separate identities. The cases below rely on this: the
  // reaction compares which error it is, not what it says.
  const AppError wrong("INVALID_CREDENTIALS", "x");
  const AppError lookalike("INVALID_CREDENTIALS", "x");
  AuthState plain = AuthState::signedOut();
  AuthState failed = plain.copyWith({.error = wrong});
  // Carries over the very error already held by the earlier state, so the step from failed to
  // sameError brings no news.
  AuthState sameError = failed.copyWith({.error = failed.error});
  AuthState equalError = failed.copyWith({.error = lookalike});
  AuthState twoFactor = plain.copyWith({.requires2fa = true});
  // The flag is set both before and after, although the state was copied again. The dialog opens
  // when the flag turns on, not whenever it is on; otherwise any later state change would open a
  // second one.
  AuthState twoFactorAgain = twoFactor.copyWith({.status = AuthStatus::unauthenticated});
  AuthState signedIn = plain.copyWith({.status = AuthStatus::authenticated});

  struct Case {
    const char* name;
    const AuthState* previous;
    const AuthState* next;
    // The redeem code as typed. " ab c " is trimmed and encoded to "ab%20c" and leads to the
    // redemption route, while blanks count as no code and lead to "/".
    const char* redeem;
    // No value means that the screen stays where it is.
    std::optional<QString> location;
    bool twoFactor;
    bool error;
  } cases[] = {
      {"signed in", &plain, &signedIn, "", "/", false, false},
      {"signed in with a code", &plain, &signedIn, " ab c ", "/redeem/ab%20c?auto=1", false, false},
      {"redeem of blanks", &plain, &signedIn, "   ", "/", false, false},
      {"second factor asked", &plain, &twoFactor, "", std::nullopt, true, false},
      {"second factor from nothing", nullptr, &twoFactor, "", std::nullopt, true, false},
      {"second factor still pending", &twoFactor, &twoFactorAgain, "", std::nullopt, false, false},
      {"new error", &plain, &failed, "", std::nullopt, false, true},
      {"the very same error", &failed, &sameError, "", std::nullopt, false, false},
      {"an equal-looking new error", &failed, &equalError, "", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    const auto r = LoginViewModel::reactTo(c.previous, *c.next, c.redeem);
    EXPECT_EQ(r.location, c.location) << c.name;
    EXPECT_EQ(r.openTwoFactor, c.twoFactor) << c.name;
    EXPECT_EQ(r.error.has_value(), c.error) << c.name;
  }
}

TEST_F(SignInTest, TheSameFailureTwiceShowsTwoSnackBars) {
  // Both attempts get the same scripted failure. The second must still be told, even though an
  // unchanged error between two states is otherwise passed over.
  repo.fake.loginResult = Failure{AppError("INVALID_CREDENTIALS", "x")};
  auto vm = make<LoginViewModel>();
  vm->setEmail("ana@example.com");
  vm->setPassword("secreto");
  vm->submit();
  settle();
  vm->submit();
  settle();
  EXPECT_EQ(requests.log, (QStringList{"error: Correo o contraseña incorrectos.", "error: Correo o contraseña incorrectos."}));
}

// A session the service ended (refresh refused): the sign-in page says why, once.
TEST_F(SignInTest, SessionEndedByTheServiceIsExplainedOnceOnTheSignInPage) {
  const struct {
    const char* language;
    const char* text;
  } cases[] = {{"es", "Sesión expirada. Inicia sesión de nuevo."}, {"en", "Your session expired. Please sign in again."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ActiveLocale::instance().setLanguage(QString::fromLatin1(c.language));
    requests.log.clear();
    // Stands for the one-time notice: the callback returns true once and false from then on. Both
    // pages below share it, so the first one uses it up.
    bool pending = true;
    SignInServices s = services();
    s.takeSessionExpiredNotice = [&pending] { return std::exchange(pending, false); };
    auto landing = std::make_unique<LoginViewModel>();
    // Connected before setServices(), the reverse of make(), so that a notice raised while the
    // services are being set is caught as well.
    requests.watch(*landing);
    landing->setServices(s);
    settle();
    EXPECT_EQ(requests.log, QStringList{"error: " + QString::fromUtf8(c.text)});
    // The next sign-in page (an ordinary sign-out) says nothing.
    auto next = std::make_unique<LoginViewModel>();
    requests.watch(*next);
    next->setServices(s);
    settle();
    // The log wasn't cleared after the first page, so a size of 1 means that the second page added
    // nothing.
    EXPECT_EQ(requests.log.size(), 1);
  }
}

TEST_F(SignInTest, SignInWithARedeemCodeEndsOnTheRedemption) {
  auto vm = make<LoginViewModel>();
  vm->setRedeem(" GIFT 1 ");
  vm->setEmail("ana@example.com");
  vm->setPassword("secreto");
  vm->submit();
  EXPECT_TRUE(requests.log.isEmpty());  // never inside the notifier's publish
  settle();
  EXPECT_EQ(requests.log, QStringList{"go /redeem/GIFT%201?auto=1"});
}

TEST_F(SignInTest, CodeSignInsOnPagesAboveTheLoginScreen) {
  // The login view model stays alive beneath the voucher page and follows the same notifier, so
  // both see each outcome. Both also write to the same log, which is how a double reaction would
  // show.
  auto login = make<LoginViewModel>();
  login->setRedeem("AB12");
  struct Case {
    const char* name;
    Result<AuthResponse> outcome;
    // The kind tells who spoke: the voucher page reports failures as "normal", the login screen as
    // "error". On success the login screen alone navigates, because it holds the redeem code.
    QStringList requests;
  } cases[] = {
      {"signed in: the login screen takes the user on, alone", Success{FakeAuthRepository::response()},
       {"go /redeem/AB12?auto=1"}},
      {"failed: only the page that started it tells", Failure{AppError("VOUCHER_EXPIRED", "x")},
       {"normal: Ese código ya caducó."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    requests.log.clear();
    repo.fake.codeResult = c.outcome;
    auto voucher = make<VoucherLoginViewModel>();
    voucher->setCode("AB12");
    voucher->submit();
    settle();
    EXPECT_EQ(requests.log, c.requests);
  }
  // The login screen must ignore failures that began on another page but still report those of its
  // own submit().
  requests.log.clear();
  repo.fake.loginResult = Failure{AppError("INVALID_CREDENTIALS", "x")};
  login->setEmail("ana@example.com");
  login->setPassword("secreto");
  login->submit();
  settle();
  EXPECT_EQ(requests.log, QStringList{"error: Correo o contraseña incorrectos."}) << "its own failure it shows";
}

TEST_F(SignInTest, SecondFactorDialogFlow) {
  repo.fake.loginResult = Failure{requires2fa()};
  // The delay keeps the call pending, so that loading can be seen between submit() and settle().
  repo.fake.delay = Millis(100);
  auto vm = make<LoginViewModel>();
  int opened = 0;
  QStringList closingSaw;
  QObject::connect(vm.get(), &LoginViewModel::twoFactorRequested, [&] { ++opened; });
  // Copies the call log at the moment the dialog is told to close. If verification had already
  // started, its entry would be in the copy.
  QObject::connect(vm.get(), &LoginViewModel::twoFactorClosing, [&] { closingSaw = repo.args; });
  vm->setEmail("ana@example.com");
  vm->setPassword("secreto");
  vm->submit();
  EXPECT_TRUE(vm->loading());
  settle();
  EXPECT_FALSE(vm->loading());
  EXPECT_EQ(opened, 1);

  // Letters are filtered out as the code is typed, which leaves five digits. That is one short, so
  // the submit below reports an error and the dialog stays open.
  vm->setTwoFactorCode("12ab345");
  EXPECT_EQ(vm->twoFactorCode(), "12345");
  EXPECT_EQ(vm->twoFactorError(), "");  // checked on submit
  vm->submitTwoFactor();
  EXPECT_EQ(vm->twoFactorError(), "Ingresa los 6 dígitos");
  EXPECT_TRUE(closingSaw.isEmpty());
  vm->setTwoFactorCode("123456");
  vm->submitTwoFactor();
  settle();
  EXPECT_EQ(closingSaw, QStringList{"login[ana@example.com][secreto][1]"});  // closed before verifying
  EXPECT_EQ(repo.args.last(), "verify2fa[123456]");
  EXPECT_EQ(vm->twoFactorCode(), "");
  EXPECT_EQ(requests.log, QStringList{"go /"});
}

TEST_F(SignInTest, LoginLinks) {
  auto vm = make<LoginViewModel>();
  // Without a redeem code the route has no query. Once one is set, it is trimmed and passed along
  // encoded as the code parameter.
  vm->openVoucher();
  vm->setRedeem(" ab c ");
  vm->openVoucher();
  vm->openEmailCode();
  vm->openForgotPassword();
  vm->openRegister();
  EXPECT_EQ(requests.log, (QStringList{"push /auth/voucher", "push /auth/voucher?code=ab%20c", "push /auth/email-code",
                                       "push /auth/forgot-password", "push /auth/register"}));
}

// ---- e-mailed code --------------------------------------------------------------------------

TEST_F(SignInTest, EmailOfBlanksSendsNothing) {
  auto vm = make<EmailCodeLoginViewModel>();
  // This screen reports a blank address in a snack bar and stays on the address step; no call is
  // made.
  vm->setEmail("   ");
  vm->requestCode();
  settle();
  EXPECT_TRUE(repo.args.isEmpty());
  EXPECT_EQ(requests.log, QStringList{"normal: Escribe tu correo."});
  EXPECT_FALSE(vm->codeSent());
}

TEST_F(SignInTest, EmailCodeSteps) {
  repo.fake.delay = Millis(100);
  auto vm = make<EmailCodeLoginViewModel>();
  vm->setEmail(" Ana@Example.com ");
  vm->requestCode();
  EXPECT_TRUE(vm->busy());
  // Ignored because the first request is still running, so a single call is logged. The address
  // keeps its capitals and loses only its outer spaces.
  vm->requestCode();  // Enter while running
  settle();
  EXPECT_EQ(repo.args, QStringList{"requestEmailCode[Ana@Example.com]"});
  EXPECT_TRUE(vm->codeSent());
  EXPECT_FALSE(vm->busy());
  EXPECT_EQ(vm->sentText(), "Si Ana@Example.com tiene cuenta, le acaba de llegar un código de 6 dígitos. Caduca en 10 minutos.");

  vm->setCode("12345");
  EXPECT_FALSE(vm->canVerify());
  // Five digits are too few, so verify() does nothing even when it is called directly; the log
  // still holds just the request for the code.
  vm->verify();
  settle();
  EXPECT_EQ(repo.args.size(), 1);

  repo.fake.codeResult = Failure{AppError("INVALID_LOGIN_CODE", "x")};
  vm->setCode("123456");
  EXPECT_TRUE(vm->canVerify());
  vm->verify();
  EXPECT_FALSE(vm->canVerify());
  // A second press while the first is being checked sends nothing, which is why the total below is
  // two calls and not three.
  vm->verify();
  settle();
  EXPECT_EQ(repo.args.last(), "emailCode[Ana@Example.com][123456]");
  EXPECT_EQ(repo.args.size(), 2);
  // A refused code leaves the user on the code step, where another can be typed or requested.
  EXPECT_TRUE(vm->codeSent());
  EXPECT_EQ(requests.log.last(), "normal: El código no es válido o ya caducó. Pide uno nuevo.");

  vm->resendCode();
  settle();
  EXPECT_EQ(repo.args.last(), "requestEmailCode[Ana@Example.com]");
  // Going back to the address also clears the typed code, which belonged to the earlier address.
  vm->changeEmail();
  EXPECT_FALSE(vm->codeSent());
  EXPECT_EQ(vm->code(), "");
  vm->usePassword();
  EXPECT_EQ(requests.log.last(), "close /auth/login");
}

TEST_F(SignInTest, EmailCodeRequestFailureStaysOnTheEmailStep) {
  repo.emailCodeResult = Failure{AppError("RATE_LIMITED", "x")};
  auto vm = make<EmailCodeLoginViewModel>();
  vm->setEmail("ana@example.com");
  vm->requestCode();
  settle();
  EXPECT_FALSE(vm->codeSent());
  EXPECT_EQ(requests.log, QStringList{"normal: Demasiados intentos. Espera un momento y vuelve a probar."});
}

// ---- access code ----------------------------------------------------------------------------

TEST_F(SignInTest, AccessCodeNeedsFourSignificantCharacters) {
  auto vm = make<VoucherLoginViewModel>();
  struct Case {
    const char* typed;
    bool enabled;
  } cases[] = {{"", false}, {"    ", false}, {"abc", false}, {"  abc  ", false}, {"abcd", true}, {" a-b1 ", true}};
  // One view model goes through all the cases, and submit() is called even where it is disabled.
  // Only the last two may reach the repository. There is no settle() in between, so the call for
  // "abcd" must be over before the next case, as a busy model can't submit.
  for (const auto& c : cases) {
    vm->setCode(c.typed);
    EXPECT_EQ(vm->canSubmit(), c.enabled) << c.typed;
    vm->submit();
  }
  settle();
  // Outer blanks don't count towards the four characters, yet they are still sent: " a-b1 " has
  // four significant ones, including the hyphen, and arrives as " A-B1 ".
  EXPECT_EQ(repo.args, (QStringList{"voucher[ABCD]", "voucher[ A-B1 ]"}));
}

TEST_F(SignInTest, AccessCodeFromTheRoute) {
  auto fresh = make<VoucherLoginViewModel>();
  EXPECT_TRUE(fresh->focusOnOpen());
  auto vm = make<VoucherLoginViewModel>();
  // A code from the route is trimmed and upper-cased, whereas typed text is just upper-cased. With
  // a code already filled in, the field no longer asks for focus.
  vm->setInitialCode("  t-ab12-cd34  ");
  EXPECT_EQ(vm->code(), "T-AB12-CD34");
  EXPECT_FALSE(vm->focusOnOpen());
  vm->setCode("t-ab12-cd34-x");
  EXPECT_EQ(vm->code(), "T-AB12-CD34-X");
}

TEST_F(SignInTest, AccessCodeSignInShowsTheSessionError) {
  repo.fake.delay = Millis(100);
  repo.fake.codeResult = Failure{AppError("VOUCHER_EXPIRED", "x")};
  auto vm = make<VoucherLoginViewModel>();
  vm->setCode("T-AAAA");
  vm->submit();
  EXPECT_TRUE(vm->busy());
  EXPECT_FALSE(vm->canSubmit());
  // If this press had been accepted, a push would stand in the log ahead of the failure text
  // checked below.
  vm->useEmailAccount();  // disabled while busy
  settle();
  EXPECT_FALSE(vm->busy());
  EXPECT_EQ(requests.log, QStringList{"normal: Ese código ya caducó."});
  vm->useEmailAccount();
  EXPECT_EQ(requests.log.last(), "push /auth/login");
}

// ---- registration ---------------------------------------------------------------------------

class RegisterTest : public SignInTest {
 protected:
  // Builds a form that passes every check, so each test changes just the part it is about. The
  // blanks around the address show whether it is trimmed before sending.
  std::unique_ptr<RegisterViewModel> filled() {
    auto vm = make<RegisterViewModel>();
    vm->setEmail(" ana@example.com ");
    vm->setPassword("secreto123");
    vm->setConfirmation("secreto123");
    return vm;
  }
  // A rejection by the service that names one field. The caller chooses whether that field has a
  // place for the message on the form.
  static AppError complaint(const char* field) {
    return AppError("VALIDATION_ERROR", "Datos inválidos", std::nullopt,
                    {ValidationDetail{field, "INVALID_EMAIL_FORMAT", {}}});
  }
};

TEST_F(RegisterTest, FormChecks) {
  auto vm = make<RegisterViewModel>();
  vm->setPassword("1234567");
  EXPECT_EQ(vm->passwordError(), "Mínimo 8 caracteres");
  EXPECT_EQ(vm->emailError(), "");
  vm->setPassword("12345678");
  // The trailing space makes the two differ, but the mismatch isn't shown while typing, as the
  // second field is usually incomplete until the user finishes.
  vm->setConfirmation("12345678 ");
  EXPECT_EQ(vm->confirmationError(), "");  // only on submit
  vm->submit();
  EXPECT_EQ(vm->emailError(), "Ingresa tu correo");
  EXPECT_EQ(vm->confirmationError(), "Las contraseñas no coinciden");
  settle();
  EXPECT_TRUE(repo.args.isEmpty());
}

TEST_F(RegisterTest, ReferralCode) {
  struct Case {
    const char* typed;
    // The expected log form. An untouched field sends no referral at all, while blanks are trimmed
    // and sent as an empty one.
    const char* sent;
  } cases[] = {{"", "none"}, {"   ", "="}, {" AMIGO ", "=AMIGO"}};
  for (const auto& c : cases) {
    auto vm = filled();
    vm->setReferral(c.typed);
    vm->submit();
    settle();
    EXPECT_EQ(repo.args.last(), QStringLiteral("register[ana@example.com][secreto123][%1]").arg(c.sent)) << c.typed;
  }
}

TEST_F(RegisterTest, ComplaintStaysWhileTheSentTextIsThere) {
  repo.fake.registerResult = Failure{complaint("email")};
  auto vm = filled();
  vm->submit();
  settle();
  EXPECT_EQ(vm->emailError(), "Ese correo no parece válido.");
  EXPECT_EQ(vm->passwordError(), "");
  EXPECT_TRUE(requests.log.isEmpty());  // the field says it, no snack bar
  vm->setEmail("ana@example.co");
  EXPECT_EQ(vm->emailError(), "");
  vm->setEmail("ana@example.com");  // the trimmed text that was sent
  EXPECT_EQ(vm->emailError(), "Ese correo no parece válido.");
  ActiveLocale::instance().setLanguage("en");
  EXPECT_EQ(vm->emailError(), "That email doesn't look valid.");
}

TEST_F(RegisterTest, FailuresOutsideTheFieldsGoToTheSnackBar) {
  // One error names no field; the other names one the form has no message for. Both would go
  // unseen without the snack bar.
  for (const AppError& error : {AppError("EMAIL_ALREADY_EXISTS", "x"), complaint("referral_code")}) {
    requests.log.clear();
    repo.fake.registerResult = Failure{error};
    auto vm = filled();
    vm->submit();
    settle();
    EXPECT_EQ(vm->emailError(), "") << error.code().toStdString();
    EXPECT_EQ(vm->passwordError(), "") << error.code().toStdString();
    EXPECT_EQ(requests.log, QStringList{"error: " + AppErrorL10n::localized(error, AppLocalizations::spanish())});
  }
}

TEST_F(RegisterTest, SuccessGoesToSignInCarryingTheRedeemCode) {
  struct Case {
    const char* redeem;
    // The log must hold the success message first and this location second.
    const char* location;
  } cases[] = {{"", "go /auth/login"}, {"  ", "go /auth/login"}, {" GIFT 1 ", "go /auth/login?redeem=GIFT%201"}};
  for (const auto& c : cases) {
    requests.log.clear();
    repo.fake.delay = Millis(100);
    auto vm = filled();
    vm->setRedeem(c.redeem);
    vm->submit();
    EXPECT_TRUE(vm->loading());
    settle();
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(requests.log,
              (QStringList{"success: Cuenta creada. Revisa tu correo para verificarla.", QString::fromUtf8(c.location)}));
  }
}

TEST_F(RegisterTest, FirstFrameRecordsTheFunnelStepAndSignInClosesTheScreen) {
  auto vm = make<RegisterViewModel>();
  // Showing the screen is what records the step, through a service callback, so it appears in the
  // fixture's log and not among the screen requests.
  vm->screenShown();
  vm->signIn();
  EXPECT_EQ(log, QStringList{"registroIniciado"});
  EXPECT_EQ(requests.log, QStringList{"close /auth/login"});
}

// ---- password recovery ----------------------------------------------------------------------

TEST_F(SignInTest, RecoveryChecksOnlyEmptiness) {
  auto vm = make<ForgotPasswordViewModel>();
  vm->submit();
  EXPECT_EQ(vm->emailError(), "Ingresa tu correo");
  // Unlike the other address checks, this one looks at the raw text, so blanks pass. They are
  // trimmed afterwards, and the repository receives an empty address.
  vm->setEmail("   ");
  EXPECT_EQ(vm->emailError(), "");
  vm->submit();
  settle();
  EXPECT_EQ(repo.args, QStringList{"forgot[]"});
  EXPECT_TRUE(vm->sent());
  vm->backToLogin();
  EXPECT_EQ(requests.log, QStringList{"close /auth/login"});
}

TEST_F(SignInTest, RecoveryFailureKeepsTheForm) {
  repo.forgotResult = Failure{AppError("NETWORK_ERROR", "x")};
  repo.fake.delay = Millis(100);
  auto vm = make<ForgotPasswordViewModel>();
  vm->setEmail(" ana@example.com ");
  vm->submit();
  EXPECT_TRUE(vm->busy());
  // Ignored while the first request is pending, so the log below holds one entry.
  vm->submit();
  settle();
  EXPECT_EQ(repo.args, QStringList{"forgot[ana@example.com]"});
  EXPECT_FALSE(vm->sent());
  EXPECT_FALSE(vm->busy());
  EXPECT_EQ(requests.log, QStringList{"normal: Error de conexión. Verifica tu internet."});
}

// ---- lock and welcome -----------------------------------------------------------------------

TEST_F(SignInTest, LockScreen) {
  int prompts = 0;
  // The fixture's notifier has no collaborators, so this test builds its own with a scripted
  // biometric prompt. The prompt takes 200 ms and is refused, which leaves the screen locked and
  // allows another try.
  AuthNotifier::Collaborators c;
  c.canUseBiometrics = []() -> QCoro::Task<bool> { co_return true; };
  c.authenticateBiometrics = [&](QString) -> QCoro::Task<bool> {
    ++prompts;
    co_await scheduler.sleep(Millis(200));
    co_return false;
  };
  // Declared before the view model that is given its address, so it is destroyed after it.
  AuthNotifier locked(repo, c, scheduler);
  auto vm = std::make_unique<BiometricLockViewModel>();
  SignInServices s = services();
  s.notifier = &locked;
  vm->setServices(s);
  requests.watch(*vm);

  // Showing the screen starts the first attempt by itself. The press during that attempt must not
  // open a second prompt, so the count stays at 1 until unlock() is called again after the
  // refusal.
  vm->screenShown();
  EXPECT_TRUE(vm->busy());
  vm->unlock();  // pressed during the attempt
  settle();
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(vm->busy());
  vm->unlock();
  settle();
  EXPECT_EQ(prompts, 2);
  vm->logout();
  settle();
  EXPECT_TRUE(repo.args.contains("logout"));
  EXPECT_EQ(requests.log, QStringList{"go /auth/login"});
}

TEST_F(SignInTest, WelcomeMarksOnboardedBeforeEveryChoice) {
  auto vm = make<WelcomeViewModel>();
  // Routes go into the same list as the "onboarded" marks, since two separate lists couldn't show
  // which of the two came first.
  QObject::connect(vm.get(), &SignInViewModel::pushTo, [this](const QString& l) { log << l; });
  vm->createAccount();
  vm->haveAccount();
  vm->accessCode();
  EXPECT_EQ(log, (QStringList{"onboarded", "/auth/register", "onboarded", "/auth/login", "onboarded", "/auth/voucher"}));

  SignInServices broken = services();
  // Failing to store the mark must not trap the user on the welcome screen: the exception is
  // absorbed and the navigation still happens.
  broken.markOnboarded = [] { throw AppError("BOX_NOT_OPEN", "x"); };
  vm->setServices(broken);
  requests.log.clear();
  vm->haveAccount();
  EXPECT_EQ(requests.log, QStringList{"push /auth/login"});
}

// ---- a screen gone before its call completes ------------------------------------------------

TEST_F(SignInTest, ViewModelGoneWhileItsCallIsPendingDoesNothing) {
  // Long enough for each call to be still waiting when its view model is destroyed.
  repo.fake.delay = Millis(500);
  struct Case {
    const char* name;
    // Starts one call and hands over the view model that made it, as the base type, so that the
    // loop can destroy it while the call is pending.
    std::function<std::unique_ptr<SignInViewModel>()> start;
  } cases[] = {
      {"email code request", [&] {
         auto vm = make<EmailCodeLoginViewModel>();
         vm->setEmail("ana@example.com");
         vm->requestCode();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"email code sign-in", [&] {
         auto vm = make<EmailCodeLoginViewModel>();
         vm->setEmail("ana@example.com");
         vm->setCode("123456");
         vm->verify();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"access code", [&] {
         auto vm = make<VoucherLoginViewModel>();
         vm->setCode("T-AAAA");
         vm->submit();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"registration", [&] {
         // A failure is scripted because it would produce a snack bar if the view model were still
         // there to react.
         repo.fake.registerResult = Failure{AppError("EMAIL_ALREADY_EXISTS", "x")};
         auto vm = make<RegisterViewModel>();
         vm->setEmail("ana@example.com");
         vm->setPassword("secreto123");
         vm->setConfirmation("secreto123");
         vm->submit();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"recovery", [&] {
         auto vm = make<ForgotPasswordViewModel>();
         vm->setEmail("ana@example.com");
         vm->submit();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"lock sign-out", [&] {
         auto vm = make<BiometricLockViewModel>();
         vm->logout();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
      {"password sign-in", [&] {
         auto vm = make<LoginViewModel>();
         vm->setEmail("ana@example.com");
         vm->setPassword("secreto");
         vm->submit();
         return std::unique_ptr<SignInViewModel>(std::move(vm));
       }},
  };
  for (const auto& c : cases) {
    requests.log.clear();
    // The argument log grows over all the cases, so each one compares with its own starting size.
    const qsizetype callsBefore = repo.args.size();
    auto vm = c.start();
    // Proves that the call had really begun; without it, an empty request log would also pass if
    // nothing had been started.
    EXPECT_EQ(repo.args.size(), callsBefore + 1) << c.name;
    // Destroyed before time moves on, so the answer arrives with nobody left to receive it. It
    // must neither touch the freed object nor send a signal.
    vm.reset();
    settle();
    EXPECT_TRUE(requests.log.isEmpty()) << c.name;
  }
}

}  // namespace
