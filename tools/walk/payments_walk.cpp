/*
 * Drives the running app's UI through the device list and the manual payment page, and compares
 * what appears on screen with what the dev service has stored. The three walks run in order and
 * the first failed check ends the run. State carries over between them: the device walk leaves its
 * account signed in and its page open, and the first payment walk builds on both. The last walk
 * signs in with another account to see a payment that is already in review. Screenshots are taken
 * at the steps worth looking at.
 */
#include "payments_walk.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "app/di/app_container.h"
#include "dev_service/dev_service.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek::walk {
namespace {

// A file that can't be opened gives the same empty array as an empty file, so a caller comparing
// contents has to rule out a bad path itself.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The card (DeviceCard) whose name label reads `name`: an item with a `device` property.
QQuickItem* cardNamed(ScreenDriver& ui, const QString& name) {
  // Items without a `device` property return an invalid QVariant and are skipped. An empty `name`
  // would match a device map that has no name, so callers must check for that.
  return ui.find([&](QQuickItem* i) {
    const QVariant device = i->property("device");
    return device.isValid() && device.toMap().value(QStringLiteral("name")).toString() == name;
  });
}

// Depth-first search through the visual children, each child being tested before its own subtree.
// The root itself is not tested. A null root is accepted so that the result of cardNamed can be
// passed straight in.
QQuickItem* childNamed(QQuickItem* root, const QString& objectName) {
  if (root == nullptr) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == objectName) return child;
    if (QQuickItem* found = childNamed(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

// Returns the path of the written image, or an empty string when saving fails. The directory must
// already exist, because QImage::save does not create it.
QString writeProofPng(const QString& dir) {
  QImage image(160, 90, QImage::Format_RGB32);
  image.fill(QColor(QStringLiteral("#1A73E8")));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("TNK proof"));
  painter.end();
  const QString path = dir + QStringLiteral("/comprobante de pago.png");
  return image.save(path, "PNG") ? path : QString();
}

// The lookup is repeated until the item exists or the limit runs out, which covers pages that are
// still loading after a click.
QQuickItem* PaymentsWalk::wait(const QString& objectName, int limitMs) {
  return ui.waitFor([&] { return ui.byName(objectName); }, limitMs);
}

// The order matters: manualPayment looks up `devicesScreen`, which is there because devices() ends
// on that page.
bool PaymentsWalk::run() { return devices() && manualPayment() && paymentInReviewOnOpening(); }

bool PaymentsWalk::devices() {
  if (!check("signed in as demo@ for the devices", signInAs(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"))))
    return false;
  auto& manager = container.connectionManager();
  ui.click(wait(QStringLiteral("connectButton")));
  if (!check("connected for the devices",
             ui.waitUntil([&] { return manager.currentState().status == TunnelStatus::connected; }, 40000)))
    return false;
  if (!check("account tab for the devices", openAccountTab())) return false;
  ui.click(wait(QStringLiteral("menu_/account/devices")));
  if (!check("devices page", wait(QStringLiteral("devicesList"), 20000))) return false;

  // This installation's record at the stand-in, and its card's server line.
  const auto thisDevice = service.state().latestDeviceOf(QStringLiteral("usr_demo"));
  // With no device on record the name stays empty, and the check below fails on that instead of
  // accepting a card without a name.
  const json::Json* record = thisDevice ? service.state().device(*thisDevice) : nullptr;
  const QString name = record ? json::text(*record, "name").value_or(QString()) : QString();
  const QString prefix = t("Connected to ", "Conectado a ");
  // Card and line are looked up afresh on every poll, so a list that rebuilds its items in the
  // meantime leaves no stale pointer. Only the start of the text is compared, as the rest of the
  // line varies.
  const bool shown = ui.waitUntil([&] {
    QQuickItem* line = childNamed(cardNamed(ui, name), QStringLiteral("deviceServer"));
    return line && line->isVisible() && line->property("text").toString().startsWith(prefix);
  });
  if (!check("this device shows \"" + prefix + "…\"", !name.isEmpty() && shown)) return false;
  shot(QStringLiteral("devices-connected"), 900);

  QQuickItem* phone = cardNamed(ui, QStringLiteral("Teléfono de Ana"));
  if (!check("the phone listed", phone)) return false;
  ui.click(childNamed(phone, QStringLiteral("deviceDelete")));
  QQuickItem* confirm = wait(QStringLiteral("removeDeviceConfirm"));
  if (!check("removal dialog", confirm)) return false;
  shot(QStringLiteral("devices-remove-dialog"), 700);
  ui.click(confirm);
  // Both must hold in the same poll: the message is showing and the card is gone. The service's
  // own record is checked afterwards, so a removal made only on screen does not pass.
  const bool removed = ui.waitUntil([&] {
    return SnackBarController::shared().text() == t("Device removed", "Dispositivo eliminado") &&
           !cardNamed(ui, QStringLiteral("Teléfono de Ana"));
  });
  if (!check("phone removed", removed && !service.state().device(QStringLiteral("dev_seed_phone")))) return false;
  shot(QStringLiteral("devices-phone-removed"), 500);
  return true;
}

bool PaymentsWalk::manualPayment() {
  // The redirect keeps /account/manual-payment closed while signed in: the walk mounts the page.
  QQmlEngine* engine = qmlEngine(ui.byName(QStringLiteral("devicesScreen")));
  if (!check("QML engine for the manual payment", engine != nullptr)) return false;
  QQmlComponent component(engine);
  component.setData("import QtQuick\nimport TarnekVpn\n"
                    "ManualPaymentScreen { anchors.fill: parent; z: 50; viewModel: ManualPaymentViewModel {} }",
                    QUrl(QStringLiteral("qrc:/walk/ManualPaymentOverlay.qml")));
  // The pointer owns the page, since setParentItem sets only the visual parent. Every return
  // therefore takes the overlay off the screen, and the next walk can't find this page's items by
  // name. The component is declared earlier and so outlives the page.
  std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
  if (!check("manual payment page mounted", page != nullptr)) return false;
  // Climbs to the topmost item, the one with no visual parent. Parented there, the page fills the
  // whole scene rather than just the devices page, and its z of 50 lifts it above siblings with a
  // lower z.
  QQuickItem* content = ui.byName(QStringLiteral("devicesScreen"));
  while (content && content->parentItem()) content = content->parentItem();
  page->setParentItem(content);

  QQuickItem* chooser = wait(QStringLiteral("planChooser"), 20000);
  if (!check("plan chooser", chooser)) return false;
  shot(QStringLiteral("payment-methods"), 700);
  ui.click(chooser);
  ui.pause(500);  // the list's opening transition
  QQuickItem* plan = ui.waitFor([&] { return ui.byText(QStringLiteral("Recarga 36 GB — $9.99")); });
  if (!check("plan offered", plan)) return false;
  ui.click(plan);
  // The click is confirmed by the chooser's own text before going on, so the request below is not
  // made with no plan selected.
  if (!check("plan chosen", ui.waitUntil([&] {
        return chooser->property("currentText").toString() == QStringLiteral("Recarga 36 GB — $9.99");
      })))
    return false;
  ui.pause(500);  // the list's closing transition
  ui.click(wait(QStringLiteral("method_crypto_manual")));
  if (!check("cryptocurrency chosen", ui.waitUntil([&] {
        QQuickItem* radio = ui.byName(QStringLiteral("method_crypto_manual"));
        return radio && radio->property("checked").toBool();
      })))
    return false;
  QQuickItem* request = wait(QStringLiteral("requestInstructions"));
  if (!check("request enabled", request && ui.waitUntil([&] { return request->isEnabled(); }))) return false;
  ui.click(request);
  if (!check("instructions", wait(QStringLiteral("instructionsCard"), 20000))) return false;
  // The reference comes from the service's record, not from the screen, so the clipboard check
  // further down compares against an independent value.
  const json::Json* stored = service.state().latestManualPayment(QStringLiteral("usr_demo"));
  const QString reference = stored ? json::text(*stored, "reference_code").value_or(QString()) : QString();
  if (!check("request sent as CryptoManual",
             stored && json::text(*stored, "preferred_method") == QLatin1String("CryptoManual")))
    return false;
  shot(QStringLiteral("payment-instructions"), 700);

  // The reference row's copy button (bank, account, amount, reference, expiry).
  ui.click(wait(QStringLiteral("copy3")));
  // Rows count from zero: bank 0, account 1, amount 2, reference 3. An empty reference is rejected
  // first, because it would equal an empty clipboard.
  if (!check("reference on the clipboard",
             !reference.isEmpty() && ui.waitUntil([&] { return QGuiApplication::clipboard()->text() == reference; }, 5000)))
    return false;

  ui.click(wait(QStringLiteral("uploadProof")));
  QQuickItem* ok = wait(QStringLiteral("statusOk"), 20000);
  const QString review = t("Status: In review", "Estado: En revisión");
  const bool inReview = ok && ui.waitFor([&] { return ui.byText(review); });
  if (!check("status dialog in review", inReview)) return false;
  const auto proofs = service.state().proofs();
  // Exactly one proof must be stored, so one left by an earlier upload fails the check. The path
  // must be non-empty because an empty one reads as empty bytes, which would equal an empty
  // upload.
  const bool same = proofs.size() == 1 && proofs.first().bytes == fileBytes(proofFile) && !proofFile.isEmpty();
  if (!check("stored proof equals the file", same)) return false;
  shot(QStringLiteral("payment-in-review"), 700);
  ui.click(ok);
  return true;
}

// Nothing is requested or uploaded here: mounting the page must by itself bring up the status
// dialog for this account's payment.
bool PaymentsWalk::paymentInReviewOnOpening() {
  if (!check("signed in as expiring@ for the payment",
             signInAs(QStringLiteral("expiring@tarnek.test"), QStringLiteral("expiring-password"))))
    return false;
  // The devices page isn't opened in this walk, so `connectButton` serves as the item that leads
  // to the engine and the topmost item.
  QQmlEngine* engine = qmlEngine(ui.byName(QStringLiteral("connectButton")));
  if (!check("QML engine for the opening status", engine != nullptr)) return false;
  QQmlComponent component(engine);
  component.setData("import QtQuick\nimport TarnekVpn\n"
                    "ManualPaymentScreen { anchors.fill: parent; z: 50; viewModel: ManualPaymentViewModel {} }",
                    QUrl(QStringLiteral("qrc:/walk/ManualPaymentOverlay.qml")));
  std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
  if (!check("manual payment page mounted for expiring@", page != nullptr)) return false;
  QQuickItem* content = ui.byName(QStringLiteral("connectButton"));
  while (content && content->parentItem()) content = content->parentItem();
  page->setParentItem(content);
  // The button is awaited first, for up to 20 seconds, and the status text only once the dialog
  // exists.
  const bool dialog = wait(QStringLiteral("statusOk"), 20000) &&
                      ui.waitFor([&] { return ui.byText(t("Status: In review", "Estado: En revisión")); });
  if (!check("opening status dialog for expiring@", dialog)) return false;
  shot(QStringLiteral("payment-in-review-on-opening"), 700);
  ui.click(ui.byName(QStringLiteral("statusOk")));
  return true;
}

}  // namespace tarnek::walk
