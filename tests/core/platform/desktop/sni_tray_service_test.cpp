/*
 * Exercises the tray service from the other end of a D-Bus connection, where a test host plays the
 * desktop's watcher and reads what a real one would read. The service exports its item with the
 * first icon, registers it with whichever watcher owns the well-known name, and signals later
 * changes of icon and tool tip. Presses and clicks travel the other way and reach the recording
 * listener on a later turn of the event loop. That is why nearly every expectation about an effect
 * is preceded by a wait. The tests share the fixture's bus, host, service and listener, and need
 * an icon to be set before there is an item to talk to.
 */
#include "core/platform/desktop/sni_tray_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <string>
#include <tuple>

#include "core/platform/desktop/sni_icon.h"
#include "support/sni_harness.h"

namespace tarnek::desktop {
namespace {

using namespace tarnek::testing;

class SniTrayServiceTest : public SniTrayFixture {};

// Used only in failure messages; a type that has no text form prints as nothing.
std::string text(const QVariant& v) { return v.toString().toStdString(); }

// ---- the item and its registration ----------------------------------------------------------

TEST_F(SniTrayServiceTest, FirstSetIconExportsTheItemUnderItsOwnNameAndRegistersIt) {
  SniHost& host = startHost();
  showItem();
  EXPECT_EQ(host.items(), QStringList{service().serviceName()});
  // The name holds the process id and a number, for example org.kde.StatusNotifierItem-4242-1 in
  // process 4242. The number keeps several services in one process apart.
  const QRegularExpression name(
      QStringLiteral("^org\\.kde\\.StatusNotifierItem-%1-[0-9]+$").arg(QCoreApplication::applicationPid()));
  EXPECT_TRUE(name.match(host.item()).hasMatch()) << host.item().toStdString();

  const std::pair<const char*, QVariant> properties[] = {
      {"Category", QStringLiteral("ApplicationStatus")},
      {"Id", QStringLiteral("tarnekvpn")},
      {"Title", QStringLiteral("TarnekVPN")},
      {"Status", QStringLiteral("Active")},
      {"WindowId", 0},
      {"IconName", QString()},
      {"OverlayIconName", QString()},
      {"AttentionIconName", QString()},
      {"AttentionMovieName", QString()},
      {"ItemIsMenu", false},
  };
  for (const auto& [property, expected] : properties) {
    const QVariant value = host.itemProperty(QString::fromLatin1(property));
    // QVariant compares numbers by value across types, so an unsigned 0 would equal the int 0
    // expected for WindowId. The type is therefore checked on its own.
    EXPECT_EQ(value.metaType(), expected.metaType()) << property;
    EXPECT_EQ(value, expected) << property << " = " << text(value);
  }
  for (const char* empty : {"OverlayIconPixmap", "AttentionIconPixmap"}) {
    const QVariant value = host.itemProperty(QString::fromLatin1(empty));
    // A pixmap list arrives as a QDBusArgument that is still to be decoded. Casting a value of
    // another type would also give an empty list, so without this check a missing property would
    // pass.
    ASSERT_EQ(value.metaType(), QMetaType::fromType<QDBusArgument>()) << empty;
    EXPECT_TRUE(qdbus_cast<QList<SniPixmap>>(value).isEmpty()) << empty;
  }
  EXPECT_EQ(host.menuPath(), QStringLiteral("/MenuBar"));
}

TEST_F(SniTrayServiceTest, IntrospectionDescribesTheItemAndTheMenu) {
  SniHost& host = startHost();
  showItem();
  const QString item = host.introspectItem(QStringLiteral("/StatusNotifierItem"));
  // The signatures matter as much as the names, since hosts decode by them: a(iiay) is a list of
  // width, height and bytes. The property fragments stop after the type, so attributes that follow
  // it are free to change.
  for (const char* part :
       {"<interface name=\"org.kde.StatusNotifierItem\">", "<property name=\"IconPixmap\" type=\"a(iiay)\"",
        "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\"", "<property name=\"Menu\" type=\"o\"",
        "<property name=\"WindowId\" type=\"i\"", "<property name=\"ItemIsMenu\" type=\"b\"",
        "<method name=\"Activate\">", "<method name=\"ContextMenu\">", "<method name=\"SecondaryActivate\">",
        "<method name=\"Scroll\">", "<signal name=\"NewTitle\">", "<signal name=\"NewIcon\">",
        "<signal name=\"NewToolTip\">", "<signal name=\"NewStatus\">"}) {
    EXPECT_TRUE(item.contains(QString::fromLatin1(part))) << part;
  }
  const QString menu = host.introspectItem(host.menuPath());
  // Fragments that begin with "type=" leave out the argument's name, so only the signature and,
  // where given, the direction are fixed.
  for (const char* part :
       {"<interface name=\"com.canonical.dbusmenu\">", "<property name=\"Version\" type=\"u\"",
        "<property name=\"IconThemePath\" type=\"as\"", "<method name=\"GetLayout\">",
        "type=\"(ia{sv}av)\" direction=\"out\"", "<method name=\"GetGroupProperties\">",
        "type=\"a(ia{sv})\" direction=\"out\"", "<method name=\"GetProperty\">", "<method name=\"Event\">",
        "<method name=\"EventGroup\">", "type=\"a(isvu)\"", "<method name=\"AboutToShow\">",
        "<method name=\"AboutToShowGroup\">", "<signal name=\"LayoutUpdated\">"}) {
    EXPECT_TRUE(menu.contains(QString::fromLatin1(part))) << part;
  }
}

TEST_F(SniTrayServiceTest, RegistersWithAWatcherThatAppearsLaterAndAgainAfterARestart) {
  // No watcher is running yet. Setting the icon still has to finish, and the registration follows
  // once a watcher appears.
  finish(service().setIcon(QString::fromLatin1(SniTrayService::kBundledIcon)));
  ASSERT_TRUE(startHost().waitForItem());
  EXPECT_EQ(host_->item(), service().serviceName());

  // The icon is not set again after this. The service has to notice the new watcher by itself and
  // register the same item name a second time.
  host_.reset();
  ASSERT_TRUE(startHost().waitForItem());
  EXPECT_EQ(host_->item(), service().serviceName());
}

// The first host is still running when the second takes the name, so the name passes straight from
// one owner to the other without being free in between. A service that waited for the name to
// vanish and return would miss this.
TEST_F(SniTrayServiceTest, RegistersWithAWatcherThatTakesTheNameOver) {
  startHost();
  showItem();
  // Being available first makes the last check of this test a real change and not just the
  // starting state.
  ASSERT_TRUE(available());
  SniHost successor(bus_.address(), {.asHost = false, .takeOver = true});
  ASSERT_TRUE(successor.isValid());
  ASSERT_TRUE(successor.waitForItem());
  EXPECT_EQ(successor.item(), service().serviceName());
  // The new owner has no host.
  EXPECT_TRUE(unavailable());
}

TEST_F(SniTrayServiceTest, AvailableOnlyWhileAWatcherRunsWithAHost) {
  EXPECT_FALSE(service().isAvailable());
  SniHost& host = startHost({.asHost = false});
  showItem();
  // A watcher alone is not enough. It accepts the registration, but without a host nobody would
  // draw the icon.
  EXPECT_FALSE(service().isAvailable());
  host.registerHost();
  EXPECT_TRUE(available());
  host.unregisterHost();
  EXPECT_TRUE(unavailable());
  host.registerHost();
  EXPECT_TRUE(available());
  // The watcher leaves the bus together with its host. The reference taken above is not used from
  // here on, because the object behind it is gone.
  host_.reset();
  EXPECT_TRUE(unavailable());
  // A watcher that starts with its host: read when it appears.
  startHost();
  EXPECT_TRUE(available());
}

TEST_F(SniTrayServiceTest, AvailableFromTheStartWhenAHostRunsAlready) {
  startHost();
  // No icon has been set in this test, so being available does not depend on having an item of
  // one's own on the bus.
  EXPECT_TRUE(available());
}

TEST_F(SniTrayServiceTest, ServicesInOneProcessHaveNamesOfTheirOwn) {
  SniHost& host = startHost();
  showItem();
  // Both services export at the same object paths, /StatusNotifierItem and /MenuBar, which one
  // connection can hold only once. The second service therefore gets a connection of its own to
  // the same bus.
  QDBusConnection other = QDBusConnection::connectToBus(bus_.address(), connectionName_ + QStringLiteral("-other"));
  {
    // The inner block ends the second service before its connection is closed below.
    SniTrayService second(other);
    EXPECT_NE(second.serviceName(), service().serviceName());
    finish(second.setIcon(QString::fromLatin1(SniTrayService::kBundledIcon)));
    ASSERT_TRUE(spinUntil([&] { return host.items().size() == 2; }));
    EXPECT_TRUE(host.items().contains(second.serviceName()));
  }
  // The local handle is let go first, since Qt closes a connection only when no QDBusConnection
  // object refers to it any more.
  other = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(connectionName_ + QStringLiteral("-other"));
}

TEST_F(SniTrayServiceTest, DestroyTakesTheItemOffTheBusAndSetIconBringsItBack) {
  SniHost& host = startHost();
  showMenu();
  finish(service().setToolTip(QStringLiteral("TarnekVPN — Connected")));
  service().destroy();
  ASSERT_TRUE(host.waitForNoItem());
  // A second destroy() has nothing left to remove and must be harmless.
  service().destroy();

  showItem();
  // The item comes back under the name it had, as the name belongs to the service and not to one
  // showing of the item.
  EXPECT_EQ(host.item(), service().serviceName());
  // The menu and the tool tip were kept.
  ASSERT_TRUE(host.menu().has_value());
  EXPECT_EQ(host.menu()->entries.size(), sampleTrayMenu().size());
  EXPECT_EQ(host.toolTip()->title, QStringLiteral("TarnekVPN — Connected"));

  // Ending the service takes the item away as well, without a call to destroy().
  service_.reset();
  EXPECT_TRUE(host.waitForNoItem());
}

TEST_F(SniTrayServiceTest, WithoutABusEveryCallDoesNothing) {
  const QString name = QStringLiteral("sni-no-bus");
  {
    // Nothing listens at this socket path, so the connection object exists but is not connected,
    // as on a system without a session bus.
    SniTrayService offline(QDBusConnection::connectToBus(QStringLiteral("unix:path=%1/none").arg(files_.path()), name));
    RecordingTrayListener listener;
    offline.setListener(&listener);
    EXPECT_FALSE(offline.isAvailable());
    // The calls that are waited for must still complete here; a result that never came would hold
    // up the caller.
    finish(offline.setIcon(QString::fromLatin1(SniTrayService::kBundledIcon)));
    finish(offline.setToolTip(QStringLiteral("TarnekVPN")));
    finish(offline.setContextMenu(sampleTrayMenu()));
    offline.popUpContextMenu();
    offline.showMessage(QStringLiteral("TarnekVPN"), QStringLiteral("Connected"));
    offline.destroy();
    EXPECT_FALSE(offline.isAvailable());
    // The listener is declared after the service and therefore destroyed before it. Detaching it
    // keeps the service from ending with a pointer to a dead object.
    offline.setListener(nullptr);
  }
  QDBusConnection::disconnectFromBus(name);
}

// ---- presses --------------------------------------------------------------------------------

TEST_F(SniTrayServiceTest, PressesReachTheListener) {
  SniHost& host = startHost();
  showItem();
  ASSERT_TRUE(host.activate());
  // Each press is waited for before the next is sent, so a failure shows which of them was lost.
  ASSERT_TRUE(spinUntil([&] { return listener_.presses.size() == 1; }));
  ASSERT_TRUE(host.contextMenu());
  ASSERT_TRUE(spinUntil([&] { return listener_.presses.size() == 2; }));
  // A middle press and the wheel mean nothing; the last press shows they were handled first.
  const QString item = QStringLiteral("org.kde.StatusNotifierItem");
  const QString path = QStringLiteral("/StatusNotifierItem");
  // Both calls are answered normally although nothing follows from them, so the host sees no
  // error.
  EXPECT_EQ(host.callItem(path, item, QStringLiteral("SecondaryActivate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(host.callItem(path, item, QStringLiteral("Scroll"), {120, QStringLiteral("vertical")}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(host.activate());
  ASSERT_TRUE(spinUntil([&] { return listener_.presses.size() >= 3; }));
  // The exact list is what rules out the middle press and the wheel: either would show as an
  // additional item before the last "left".
  EXPECT_EQ(listener_.presses, (QStringList{"left", "right", "left"}));
  EXPECT_TRUE(listener_.clicks.isEmpty());
}

TEST_F(SniTrayServiceTest, ListenerIsCalledOnALaterLoopTurnNotInsideTheCall) {
  startHost();
  showMenu();
  // A call to our own name is handled inside call(): the listener must not have run yet.
  const struct {
    const char* path;
    const char* interface;
    const char* method;
    QVariantList args;
  } calls[] = {
      {"/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {0, 0}},
      {"/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", {0, 0}},
      {"/MenuBar", "com.canonical.dbusmenu", "Event", clickArgs(3)},
  };
  for (const auto& c : calls) {
    // One sum covers both lists, so the same loop serves presses and clicks: it must be unchanged
    // when the call returns and one higher after the loop has turned.
    const int before = int(listener_.presses.size() + listener_.clicks.size());
    const QDBusMessage reply = serviceBus_.call(localCall(serviceBus_, c.path, c.interface, c.method, c.args));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << " " << reply.errorMessage().toStdString();
    EXPECT_EQ(listener_.presses.size() + listener_.clicks.size(), before) << c.method;
    EXPECT_TRUE(spinUntil([&] { return listener_.presses.size() + listener_.clicks.size() == before + 1; }))
        << c.method;
  }
  EXPECT_EQ(listener_.presses, (QStringList{"left", "right"}));
  EXPECT_EQ(keysOf(listener_.clicks), std::vector<std::string>{"toggle"});
}

TEST_F(SniTrayServiceTest, PressesAndClicksForADestroyedItemAreDropped) {
  startHost();
  showMenu();
  // Nothing turns the event loop between these calls and destroy(), so the press and the click are
  // both still waiting when the item goes.
  for (const auto& [path, interface, method, args] :
       {std::tuple{"/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", QVariantList{0, 0}},
        std::tuple{"/MenuBar", "com.canonical.dbusmenu", "Event", clickArgs(3)}}) {
    ASSERT_EQ(serviceBus_.call(localCall(serviceBus_, path, interface, method, args)).type(),
              QDBusMessage::ReplyMessage);
  }
  // Both are queued for a later turn; the item goes first (a quit does this).
  service().destroy();
  ASSERT_TRUE(host_->waitForNoItem());
  // The item is shown again and pressed once to have something to wait for. When "right" is in,
  // the older "left" and "toggle" would have been delivered too, had they survived.
  showItem();
  ASSERT_EQ(
      serviceBus_
          .call(localCall(serviceBus_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", {0, 0}))
          .type(),
      QDBusMessage::ReplyMessage);
  ASSERT_TRUE(spinUntil([&] { return !listener_.presses.isEmpty(); }));
  EXPECT_EQ(listener_.presses, QStringList{"right"});
  EXPECT_TRUE(listener_.clicks.isEmpty());
}

// ---- tool tip and icon ----------------------------------------------------------------------

TEST_F(SniTrayServiceTest, ToolTipIsTheWholeTextAsTitleAndChangesAreSignalled) {
  SniHost& host = startHost();
  // Set before there is an item, the text is kept and must be in place the first time the host
  // reads it.
  finish(service().setToolTip(QStringLiteral("TarnekVPN — Connecting")));
  showItem();
  const std::optional<SniToolTip> first = host.toolTip();
  ASSERT_TRUE(first.has_value());
  // The whole text is in the third field, the title. The icon fields and the description stay
  // empty, and a line break, as in the text set next, remains part of the title.
  EXPECT_EQ(*first, (SniToolTip{QString(), {}, QStringLiteral("TarnekVPN — Connecting"), QString()}));

  finish(service().setToolTip(QStringLiteral("TarnekVPN — Connected\nBogota_1")));
  // A count of exactly 1 also shows that the text present when the item appeared was not signalled
  // as a change.
  ASSERT_TRUE(spinUntil([&] { return host.toolTipChanges() == 1; }));
  EXPECT_EQ(host.toolTip()->title, QStringLiteral("TarnekVPN — Connected\nBogota_1"));
  // The same text again says nothing; the next change is the only other signal.
  finish(service().setToolTip(QStringLiteral("TarnekVPN — Connected\nBogota_1")));
  finish(service().setToolTip(QStringLiteral("TarnekVPN — Disconnected")));
  ASSERT_TRUE(spinUntil([&] { return host.toolTipChanges() >= 2; }));
  EXPECT_EQ(host.toolTipChanges(), 2);
  EXPECT_EQ(host.toolTip()->title, QStringLiteral("TarnekVPN — Disconnected"));
}

TEST_F(SniTrayServiceTest, IconIsOfferedInSeveralSizesAsNetworkOrderArgb) {
  SniHost& host = startHost();
  showItem(writeImage(QStringLiteral("icon.png"), QSize(64, 64), QColor(0x12, 0x34, 0x56)));
  EXPECT_EQ(host.iconSizes(), (QList<QSize>{{16, 16}, {22, 22}, {32, 32}, {48, 48}}));
  const QList<SniPixmap> pixmaps = host.iconPixmaps();
  ASSERT_FALSE(pixmaps.isEmpty());
  ASSERT_EQ(pixmaps[0].argb.size(), 16 * 16 * 4);
  // The bytes of each pixel go alpha, red, green, blue, whatever the machine's byte order. A
  // little-endian machine keeps 0xff123456 in memory as 56 34 12 ff, so copying its pixels
  // unchanged would fail here.
  EXPECT_EQ(pixmaps[0].argb, QByteArray::fromHex("ff123456").repeated(16 * 16));

  // A wide image keeps its shape.
  finish(service().setIcon(writeImage(QStringLiteral("wide.png"), QSize(64, 32), Qt::red)));
  ASSERT_TRUE(spinUntil([&] { return host.iconChanges() == 1; }));
  // The longer side is fitted to each size and the other follows: 64 by 32 is two to one, so 22
  // wide gives 11 high.
  EXPECT_EQ(host.iconSizes(), (QList<QSize>{{16, 8}, {22, 11}, {32, 16}, {48, 24}}));
  EXPECT_EQ(host.iconPixmaps()[0].argb.left(4), QByteArray::fromHex("ffff0000"));

  // The same image again says nothing; another one is the only other signal.
  finish(service().setIcon(files_.filePath(QStringLiteral("wide.png"))));
  finish(service().setIcon(files_.filePath(QStringLiteral("icon.png"))));
  ASSERT_TRUE(spinUntil([&] { return host.iconChanges() >= 2; }));
  EXPECT_EQ(host.iconChanges(), 2);
}

TEST_F(SniTrayServiceTest, BundledIconStandsInForAFileThatCannotBeRead) {
  // The expected pixmaps are made directly from the resource, without the service, to have
  // something independent to compare with.
  const QList<SniPixmap> bundled = sniPixmapsFor(readIconFile(QString::fromLatin1(SniTrayService::kBundledIcon)));
  // If the resource were not linked in, the fallback checks below would compare with an empty list
  // and prove nothing.
  ASSERT_FALSE(bundled.isEmpty()) << "the bundled icon is not in this program's resources";
  const QString good = writeImage(QStringLiteral("good.png"), QSize(32, 32), Qt::blue);
  const QString garbage = files_.filePath(QStringLiteral("garbage.png"));
  const QString empty = files_.filePath(QStringLiteral("empty.ico"));
  const QString truncated = files_.filePath(QStringLiteral("truncated.png"));
  {
    // The files are closed at the end of this block, which also writes out their buffers. The
    // service reads them only afterwards.
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("this is no image at all");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile t(truncated);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // 40 bytes hold the 8-byte PNG signature, the 25-byte header chunk and 7 bytes more. The file
    // thus looks like a PNG of known size but has no complete pixel data.
    t.write(source.readAll().left(40));
  }
  ASSERT_TRUE(QDir(files_.path()).mkdir(QStringLiteral("folder.png")));

  SniHost& host = startHost();
  showItem(good);
  const QList<SniPixmap> goodPixmaps = host.iconPixmaps();
  // The readable icon has to differ from the bundled one, or no case below could tell the fallback
  // from an icon that was simply left in place.
  ASSERT_NE(goodPixmaps, bundled);
  // The cases fail at different points: opening, recognising the format, or decoding. /dev/zero
  // can be opened but never ends, so it must be turned down without reading it to the end.
  const struct {
    const char* what;
    QString path;
  } cases[] = {
      {"an empty path", QString()},
      {"a missing file", files_.filePath(QStringLiteral("missing.png"))},
      {"not an image", garbage},
      {"an empty file", empty},
      {"a cut-off image", truncated},
      {"a folder", files_.filePath(QStringLiteral("folder.png"))},
      {"a device", QStringLiteral("/dev/zero")},
      {"the Windows layout's path", trayIconPathFor(QStringLiteral("/opt/tarnekvpn"))},
  };
  for (const auto& c : cases) {
    // Going back to the good icon first makes each case bring in the bundled one anew. Otherwise
    // the fallback of the previous case would still be showing.
    finish(service().setIcon(good));
    finish(service().setIcon(c.path));
    EXPECT_EQ(host.iconPixmaps(), bundled) << c.what;
  }
}

}  // namespace
}  // namespace tarnek::desktop
