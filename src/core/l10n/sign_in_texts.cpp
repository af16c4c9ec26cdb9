/*
 * Serves the texts of the account screens from one constant table that holds each key beside its
 * English and Spanish wording. C++ code fetches a single text by key with a linear search, while
 * `all` turns the table into a map that QML can read by property name. The language comes from the
 * AppLocalizations passed in, or from ActiveLocale in the short overload. Results are copies, so a
 * caller must ask again after a language change.
 */
#include "core/l10n/sign_in_texts.h"

#include <cstring>

#include "core/l10n/active_locale.h"

namespace tarnek {
namespace {

// One row of the table. Both lookups walk the rows, so a new text needs only a new row. All three
// values must be given: a row with its last one left out would still compile, with a null
// `spanish`, and would show as blank in Spanish.
struct Entry {
  // Must be unique. With a duplicate, `text` would return the first row while `all` would keep the
  // last, because inserting into the map replaces the earlier value. QML uses these names too, so
  // renaming one here means changing the bindings that read it.
  const char* key;
  // Blanks at the ends are deliberate parts of some texts. "Don't have an account? " ends in one
  // so that "Sign up" can follow it, and "If " and " has an account, …" leave room for a value
  // between them.
  const char* english;
  // Must keep the same edge blanks and the same split into pieces as the English side, because the
  // code that joins them doesn't know which language it received.
  const char* spanish;
};

// clang-format off
constexpr Entry kTexts[] = {
    // Password sign-in
    {"brandTagline", "Browse free and secure", "Navega libre y seguro"},
    {"email", "Email", "Correo electrónico"},
    {"password", "Password", "Contraseña"},
    {"enterEmail", "Enter your email", "Ingresa tu correo"},
    {"invalidEmail", "Invalid email", "Correo no válido"},
    {"enterPassword", "Enter your password", "Ingresa tu contraseña"},
    {"showPassword", "Show password", "Mostrar la contraseña"},
    {"hidePassword", "Hide password", "Ocultar la contraseña"},
    {"logIn", "Log in", "Iniciar sesión"},
    {"haveAccessCode", "I have an access code", "Tengo un código de acceso"},
    {"signInWithEmailCode", "Sign in with a code sent to your email", "Entrar con un código al correo"},
    {"forgotPassword", "Forgot your password?", "¿Olvidaste tu contraseña?"},
    {"noAccount", "Don't have an account? ", "¿No tienes cuenta? "},
    {"signUpLink", "Sign up", "Regístrate"},
    {"signingIn", "Signing in...", "Iniciando sesión..."},
    // Second factor
    {"twoFactorTitle", "Two-step verification", "Verificación en dos pasos"},
    {"twoFactorText", "Enter the 6-digit code from your authenticator app.",
     "Ingresa el código de 6 dígitos de tu app de autenticación."},
    {"enterSixDigits", "Enter the 6 digits", "Ingresa los 6 dígitos"},
    {"cancel", "Cancel", "Cancelar"},
    {"verify", "Verify", "Verificar"},
    // E-mailed code
    {"emailCodeTitle", "Sign in with a code", "Entrar con un código"},
    {"emailCodeIntro", "We'll email you a one-time code. No password to remember.",
     "Te enviamos un código de un solo uso a tu correo. No hace falta recordar la contraseña."},
    {"emailMeCode", "Email me a code", "Enviarme un código"},
    {"signInWithPassword", "Sign in with a password", "Entrar con contraseña"},
    {"typeYourEmail", "Type your email.", "Escribe tu correo."},
    {"codeSentPrefix", "If ", "Si "},
    {"codeSentSuffix", " has an account, a 6-digit code just arrived. It expires in 10 minutes.",
     " tiene cuenta, le acaba de llegar un código de 6 dígitos. Caduca en 10 minutos."},
    {"code", "Code", "Código"},
    {"signInWithCode", "Sign in", "Entrar"},
    {"changeEmail", "Change email", "Cambiar correo"},
    {"resendCode", "Resend code", "Reenviar código"},
    // Access code
    {"voucherTitle", "Sign in with your code", "Entrar con tu código"},
    {"voucherIntro", "Type the code you were given. No email or password needed.",
     "Escribe el código que te enviaron. No necesitas correo ni contraseña."},
    {"yourCode", "Your code", "Tu código"},
    {"signInAndConnect", "Sign in and connect", "Entrar y conectarme"},
    {"keepCode", "Keep this code: it's how you get back in.", "Guarda este código: es tu forma de volver a entrar."},
    {"haveEmailAccount", "I have an account with an email", "Tengo una cuenta con correo"},
    // Registration
    {"registerTitle", "Sign up", "Crear cuenta"},
    {"registerHeading", "Join TarnekVPN", "Únete a TarnekVPN"},
    {"registerIntro", "Create your account to browse free and secure.", "Crea tu cuenta para navegar libre y seguro."},
    {"enterNewPassword", "Enter a password", "Ingresa una contraseña"},
    {"minimumEight", "Minimum 8 characters", "Mínimo 8 caracteres"},
    {"confirmPassword", "Confirm password", "Confirmar contraseña"},
    {"passwordsDontMatch", "Passwords don't match", "Las contraseñas no coinciden"},
    {"referralCode", "Referral code (optional)", "Código de referido (opcional)"},
    {"registerButton", "Sign up", "Crear cuenta"},
    {"haveAccount", "Already have an account? ", "¿Ya tienes cuenta? "},
    {"signInLink", "Sign in", "Inicia sesión"},
    {"creatingAccount", "Creating your account...", "Creando tu cuenta..."},
    {"accountCreated", "Account created. Check your email to verify it.",
     "Cuenta creada. Revisa tu correo para verificarla."},
    // Password recovery
    {"recoverTitle", "Recover password", "Recuperar contraseña"},
    {"recoverIntro", "Enter your email and we'll send you instructions to reset your password.",
     "Ingresa tu correo y te enviaremos instrucciones para restablecer tu contraseña."},
    {"sendInstructions", "Send instructions", "Enviar instrucciones"},
    {"emailSent", "Email sent", "Correo enviado"},
    {"emailSentText", "If the email is registered, you'll receive instructions to reset your password.",
     "Si el correo está registrado, recibirás instrucciones para restablecer tu contraseña."},
    {"backToLogin", "Back to login", "Volver al login"},
    // Lock, restoring, sign-out
    {"lockedTitle", "TarnekVPN locked", "TarnekVPN bloqueado"},
    {"lockedText", "Use your fingerprint or face to continue.", "Usa tu huella o rostro para continuar."},
    {"unlock", "Unlock", "Desbloquear"},
    {"logOut", "Log out", "Cerrar sesión"},
    {"restoring", "Restoring your session…", "Recuperando tu sesión…"},
    {"logOutQuestion", "Are you sure you want to log out?", "¿Seguro que quieres cerrar sesión?"},
    {"logOutWarning",
     "If you signed in with an access code, you'll need that same code to get back in. Save it before you log out.",
     "Si entraste con un código de acceso, necesitarás ese mismo código para volver a entrar. Guárdalo antes de salir."},
    // Welcome
    {"welcomeText", "Free, private internet — no censorship. Your connection, your freedom.",
     "Internet libre y privado, sin censura. Tu conexión, tu libertad."},
    {"createAccount", "Create account", "Crear cuenta"},
    {"alreadyHaveAccount", "I already have an account", "Ya tengo cuenta"},
    {"welcomeNote", "The first time you connect we'll ask permission to create the secure VPN connection.",
     "Al conectar por primera vez te pediremos permiso para crear la conexión VPN segura."},
};
// clang-format on

}  // namespace

// `key` must be a non-null, zero-terminated string, as `strcmp` reads it without a check. The
// match is exact and case-sensitive: "logIn" gives "Log in" in English, while "login" finds
// nothing.
QString SignInTexts::text(const char* key, const AppLocalizations& l10n) {
  for (const auto& e : kTexts) {
    // `strcmp` compares the characters; `==` would compare the two addresses, which may differ for
    // equal keys.
    if (std::strcmp(e.key, key) == 0) return QString::fromUtf8(l10n.isSpanish() ? e.spanish : e.english);
  }
  // A mistyped key therefore shows up as a blank text on the screen and not as an error.
  return {};
}

// Takes the language at the moment of the call, so a stored result keeps the wording of that
// moment.
QString SignInTexts::text(const char* key) { return text(key, ActiveLocale::instance().localizations()); }

// Builds a new map on every call, converting the whole table. Code that needs many texts at once
// should hold on to one result instead of calling this for each of them.
QVariantMap SignInTexts::all(const AppLocalizations& l10n) {
  QVariantMap out;
  for (const auto& e : kTexts) {
    // The keys are plain ASCII, so Latin-1 is enough for them. The wordings need UTF-8, or
    // "Contraseña" would come out garbled. The map sorts by key, so the table's order is lost.
    out.insert(QString::fromLatin1(e.key), QString::fromUtf8(l10n.isSpanish() ? e.spanish : e.english));
  }
  return out;
}

}  // namespace tarnek
