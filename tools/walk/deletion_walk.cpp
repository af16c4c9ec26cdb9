#include "deletion_walk.h"

#include <QDateTime>

#include "dev_service/dev_service.h"
#include "features/account_deletion/domain/account_deletion_status.h"
#include "settings_walk.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek::walk {

QQuickItem* DeletionWalk::wait(const QString& objectName, int limitMs) {
  return ui.waitFor([&] { return ui.byName(objectName); }, limitMs);
}

bool DeletionWalk::run() { return requestAndCancel() && scheduledOnOpening(); }

// The settings tab, then its "Delete my account" entry.
bool DeletionWalk::openPage() {
  // The tab is looked up again for each click instead of keeping an item that the page change may
  // have replaced.
  const auto tab = [&] { return ui.waitFor([&] { return ui.byText(t("Settings", "Ajustes")); }); };
  ui.click(tab());
  // The tab keeps the page it showed last; choosing it again goes back to its first page.
  if (!wait(QStringLiteral("settingsScreen"), 2000)) ui.click(tab());
  QQuickItem* entry = wait(QStringLiteral("settingsScreen")) ? revealSettingsItem(ui, QStringLiteral("deleteAccount")) : nullptr;
  if (entry == nullptr) return false;
  ui.click(entry);
  return wait(QStringLiteral("deleteAccountScreen"), 20000) != nullptr;
}

bool DeletionWalk::requestAndCancel() {
  if (!check("signed in as demo@ for the deletion", signInAs(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"))))
    return false;
  if (!check("delete-account page", openPage())) return false;
  QQuickItem* field = wait(QStringLiteral("deleteAccountEmail"), 20000);
  QQuickItem* submit = ui.byName(QStringLiteral("deleteAccountSubmit"));
  // The field was waited for and the button was not: both belong to the form, so the field's
  // arrival stands for the whole form.
  if (!check("the form first, its button disabled", field && submit && !submit->isEnabled())) return false;
  shot(QStringLiteral("deletion-form"), 700);

  // Another account's address is enough to enable the button; the mismatch must show only after
  // the click, with the form and the typed text kept.
  ui.type(field, QStringLiteral("otra@tarnek.test"));
  if (!check("button enabled by the typed address", ui.waitUntil([&] { return submit->isEnabled(); }))) return false;
  ui.click(submit);
  QQuickItem* error = wait(QStringLiteral("deleteAccountErrorText"));
  if (!check("a wrong address shows the error card",
             error && !error->property("text").toString().isEmpty() && ui.byName(QStringLiteral("deleteAccountForm")) &&
                 field->property("text").toString() == QLatin1String("otra@tarnek.test")))
    return false;
  shot(QStringLiteral("deletion-wrong-address"), 500);

  // The spaces and the capital letter are deliberate: the address must still be accepted as the
  // account's own.
  ui.type(field, QStringLiteral("  Demo@tarnek.test "));
  ui.click(submit);
  QQuickItem* title = wait(QStringLiteral("deleteAccountScheduledTitle"));
  // The expected date comes from the service's record, not from the page, so the check compares
  // two independent sources.
  const json::Json* user = service.state().user(QStringLiteral("usr_demo"));
  const QString scheduled = user ? json::text(user->value("deletion", json::Json::object()), "scheduled_for").value_or(QString())
                                 : QString();
  const auto when = QDateTime::fromString(scheduled, Qt::ISODate);
  // The day is taken in local time: 23:30 UTC on the 4th is the 5th one hour further east. A
  // missing or unreadable timestamp leaves the date empty, which fails the check below.
  const QString date = when.isValid() ? AccountDeletionStatus::dayMonthYear(when.toLocalTime()) : QString();
  if (!check("the right address shows the scheduled date",
             title && !date.isEmpty() &&
                 title->property("text").toString() == t("Your account will be deleted on ", "Tu cuenta se eliminará el ") + date &&
                 !ui.byName(QStringLiteral("deleteAccountError"))))
    return false;
  shot(QStringLiteral("deletion-scheduled"), 500);

  ui.click(wait(QStringLiteral("deleteAccountCancel")));
  const QString cancelled = t("Your account deletion has been cancelled.", "Se ha cancelado la eliminación de tu cuenta.");
  const bool back = ui.waitUntil([&] {
    return SnackBarController::shared().text() == cancelled && ui.byName(QStringLiteral("deleteAccountForm"));
  });
  if (!check("cancelled: the snack bar shows and the form returns", back)) return false;
  shot(QStringLiteral("deletion-cancelled"), 400);
  return true;
}

bool DeletionWalk::scheduledOnOpening() {
  if (!check("signed in as leaving@", signInAs(QStringLiteral("leaving@tarnek.test"), QStringLiteral("leaving-password"))))
    return false;
  // The snack bar controller is shared by the whole process, so the cancellation message would
  // still be there if signing out did not clear it.
  if (!check("demo@'s snack bar left with demo@", !SnackBarController::shared().visible())) return false;
  if (!check("delete-account page for leaving@", openPage())) return false;
  QQuickItem* title = wait(QStringLiteral("deleteAccountScheduledTitle"), 20000);
  if (!check("the scheduled view shows first",
             title && title->property("text").toString().endsWith(QStringLiteral("05/03/2025")) &&
                 !ui.byName(QStringLiteral("deleteAccountForm"))))
    return false;
  shot(QStringLiteral("deletion-leaving-scheduled"), 700);
  // The top bar's back button leaves the page.
  QQuickItem* page = ui.byName(QStringLiteral("deleteAccountScreen"));
  // The button has no object name to look for, so it is found by its class, and only inside this
  // page because other pages may have tool buttons too.
  ui.click(ui.find([&](QQuickItem* i) {
    return page && page->isAncestorOf(i) && QByteArray(i->metaObject()->className()).contains("ToolButton");
  }));
  if (!check("back returns to the settings page", ui.waitUntil([&] {
        return !ui.byName(QStringLiteral("deleteAccountScreen")) && ui.byName(QStringLiteral("settingsScreen"));
      })))
    return false;
  return true;
}

}  // namespace tarnek::walk
