// The tray menu as a host reads it over com.canonical.dbusmenu, and the clicks it sends.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <string>
#include <vector>

#include "core/platform/desktop/dbus_menu_types.h"
#include "core/platform/desktop/sni_tray_service.h"
#include "support/sni_harness.h"

namespace tarnek::desktop {
namespace {

using namespace tarnek::testing;

// Adds nothing to the shared fixture: the host, the service and the recording listener all come
// from there. The derived name only gives these tests a suite of their own.
class SniTrayMenuTest : public SniTrayFixture {};

// Flattens an entry into one line, so that a failed comparison prints something readable. The two
// flags go through int() and show as 0 or 1.
std::string describe(const HostMenuEntry& e) {
  return QStringLiteral("%1 type=%2 label=%3 enabled=%4 visible=%5 toggle=%6/%7")
      .arg(e.id)
      .arg(e.type, e.label)
      .arg(int(e.enabled))
      .arg(int(e.visible))
      .arg(e.toggleType)
      .arg(e.toggleState)
      .toStdString();
}

// Keeps the order and the number of the entries, so comparing two results checks the sequence of
// the menu as well as its contents.
std::vector<std::string> describe(const QList<HostMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const HostMenuEntry& e : entries) out.push_back(describe(e));
  return out;
}

// ---- clicks --------------------------------------------------------------------------------

TEST_F(SniTrayMenuTest, AClickReachesTheListenerWithItsEntry) {
  SniHost& host = startHost();
  showMenu();
  // An id is the entry's position counted from 1, with 0 for the root, so ids 3, 7 and 8 stand for
  // menu[2], menu[6] and menu[7].
  for (int id : {3, 7, 8}) ASSERT_TRUE(host.click(id)) << id;
  // The listener runs on a later turn of the event loop, so the clicks have to be waited for even
  // after the host's calls have succeeded.
  ASSERT_TRUE(spinUntil([&] { return listener_.clicks.size() == 3; }));
  const QVector<TrayMenuEntry> menu = sampleTrayMenu();
  // Whole entries are compared, not only their keys: the listener gets the same entry that was put
  // in the menu, in the order of the clicks.
  EXPECT_EQ(listener_.clicks, (QVector<TrayMenuEntry>{menu[2], menu[6], menu[7]}));
  EXPECT_TRUE(listener_.presses.isEmpty());
}

TEST_F(SniTrayMenuTest, EventsThatAreNotClicksOnAClickableEntryDoNothing) {
  SniHost& host = startHost();
  showMenu();
  const std::pair<int, const char*> events[] = {
      {2, "clicked"},   // separator
      {1, "clicked"},   // disabled
      {0, "clicked"},   // the root
      {99, "clicked"},  // unknown
      {-1, "clicked"}, {3, "hovered"}, {3, "opened"}, {3, "closed"}, {3, ""},
  };
  // Even an event for an unknown id or of an unknown kind has to be answered as a success. The
  // table checks that it has no effect, not that it is refused.
  for (const auto& [id, eventId] : events) EXPECT_TRUE(host.sendEvent(id, QString::fromLatin1(eventId))) << id;
  // A real click after them: once it arrives, anything the others caused would have too.
  ASSERT_TRUE(host.click(4));
  ASSERT_TRUE(spinUntil([&] { return !listener_.clicks.isEmpty(); }));
  // The list must hold the last click alone. Had an earlier event got through, its key would stand
  // before "show".
  EXPECT_EQ(keysOf(listener_.clicks), std::vector<std::string>{"show"});
  EXPECT_TRUE(listener_.presses.isEmpty());
}

// One call carries five events. Those for 3 and 8 are clicks on live entries, 2 is a separator, 0
// is the root, and 99 does not exist.
TEST_F(SniTrayMenuTest, EventGroupHandlesEachEventAndNamesTheUnknownIds) {
  SniHost& host = startHost();
  showMenu();
  const QList<DbusMenuEvent> events = {{3, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                       {99, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                       {2, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                       {0, QStringLiteral("opened"), QDBusVariant(0), 0},
                                       {8, QStringLiteral("clicked"), QDBusVariant(0), 0}};
  const QDBusMessage reply = host.callMenu(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  // Only 99 comes back as an error. The separator and the root are known ids, so their events
  // count as handled although nothing follows from them.
  EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{99});
  ASSERT_TRUE(spinUntil([&] { return listener_.clicks.size() == 2; }));
  // A bad id in the middle of the group does not stop the rest: 8 comes after 99 and still reaches
  // the listener.
  EXPECT_EQ(keysOf(listener_.clicks), (std::vector<std::string>{"toggle", "quit"}));
}

TEST_F(SniTrayMenuTest, AboutToShowNeverAsksForAnUpdate) {
  SniHost& host = startHost();
  showMenu();
  const QDBusMessage one = host.callMenu(QStringLiteral("AboutToShow"), {0});
  ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage);
  // False tells the host that the layout it has already read is still good and need not be fetched
  // again before the menu opens.
  EXPECT_EQ(one.arguments().value(0), QVariant(false));
  const QDBusMessage group =
      host.callMenu(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 3, 42})});
  ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage);
  // The reply has two lists: first the ids that need an update, then the ids that were not found.
  // 0 and 3 exist and need nothing, so the first is empty, and 42 lands in the second.
  ASSERT_EQ(group.arguments().size(), 2);
  EXPECT_TRUE(qdbus_cast<QList<int>>(group.arguments().at(0)).isEmpty());
  EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments().at(1)), QList<int>{42});
}

// ---- the menu as the host reads it ----------------------------------------------------------

TEST_F(SniTrayMenuTest, HostReadsTheMenuWithLabelsStatesAndSeparators) {
  SniHost& host = startHost();
  showMenu();
  const std::optional<HostMenu> menu = host.menu();
  ASSERT_TRUE(menu.has_value());
  // The first setContextMenu makes revision 1. Later menus count on from there.
  EXPECT_EQ(menu->revision, 1u);
  EXPECT_EQ(menu->id, 0);
  EXPECT_EQ(menu->properties, (QVariantMap{{QStringLiteral("children-display"), QStringLiteral("submenu")}}));
  // An underscore in a label marks the access key, so a literal one is sent doubled: "Bogota__1"
  // is shown as "Bogota_1", and "__Quit____now" as "_Quit__now". A toggle state of -1 means that
  // the entry cannot be checked; 0 and 1 are off and on.
  EXPECT_EQ(describe(menu->entries), (std::vector<std::string>{
                                         "1 type= label=Connected to Bogota__1 enabled=0 visible=1 toggle=/-1",
                                         "2 type=separator label= enabled=1 visible=1 toggle=/-1",
                                         "3 type= label=Disconnect enabled=1 visible=1 toggle=/-1",
                                         "4 type= label=Show window enabled=1 visible=1 toggle=/-1",
                                         "5 type=separator label= enabled=1 visible=1 toggle=/-1",
                                         "6 type= label=Start with the system enabled=1 visible=1 toggle=checkmark/0",
                                         "7 type= label=Block traffic when the tunnel drops enabled=1 visible=1 "
                                         "toggle=checkmark/1",
                                         "8 type= label=__Quit____now enabled=1 visible=1 toggle=/-1",
                                     }));
  // Exactly these properties, with D-Bus types hosts expect.
  EXPECT_EQ(menu->entries[1].properties, (QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}));
  // keys() of a QVariantMap is sorted, hence the alphabetical order. An ordinary entry sends
  // "enabled" and "visible" even when both are true, while the separator above sends nothing but
  // its type.
  EXPECT_EQ(menu->entries[2].properties.keys(), (QStringList{"enabled", "label", "visible"}));
  // The types are checked apart from the values because the text made by describe() would look the
  // same for another type that converts to 0 or 1.
  EXPECT_EQ(menu->entries[6].properties.value(QStringLiteral("toggle-state")).metaType(), QMetaType::fromType<int>());
  EXPECT_EQ(menu->entries[6].properties.value(QStringLiteral("enabled")).metaType(), QMetaType::fromType<bool>());

  const std::pair<const char*, QVariant> properties[] = {
      {"Version", 3u},
      {"TextDirection", QStringLiteral("ltr")},
      {"Status", QStringLiteral("normal")},
  };
  for (const auto& [name, expected] : properties) {
    EXPECT_EQ(host.menuProperty(QString::fromLatin1(name)), expected) << name;
  }
  const QVariant themePath = host.menuProperty(QStringLiteral("IconThemePath"));
  // A property that could not be read would also turn into an empty list, so the variant has to be
  // valid before its emptiness means anything.
  EXPECT_TRUE(themePath.isValid());
  EXPECT_TRUE(themePath.toStringList().isEmpty());
}

TEST_F(SniTrayMenuTest, LayoutHonoursTheParentTheDepthAndThePropertyFilter) {
  SniHost& host = startHost();
  showMenu();
  // Depth 0 gives the item without its children, 1 adds the entries, and -1 sets no limit. The
  // name filter only drops properties, never entries: with a name nobody has, all eight entries
  // still come back, with empty maps. With "toggle-state" and "type", entry 6 returns only the
  // former, since an ordinary entry sends no type.
  const struct Case {
    const char* what;
    int parent;
    int depth;
    QStringList names;
    int id;
    QStringList rootKeys;
    qsizetype children;
    QStringList thirdKeys;  // of the third entry, when there is one
  } cases[] = {
      {"the root alone", 0, 0, {}, 0, {"children-display"}, 0, {}},
      {"one level", 0, 1, {}, 0, {"children-display"}, 8, {"enabled", "label", "visible"}},
      {"every level", 0, -1, {}, 0, {"children-display"}, 8, {"enabled", "label", "visible"}},
      {"deeper than there is", 0, 5, {}, 0, {"children-display"}, 8, {"enabled", "label", "visible"}},
      {"the labels only", 0, -1, {"label"}, 0, {}, 8, {"label"}},
      {"a name nobody has", 0, -1, {"icon-name"}, 0, {}, 8, {}},
      {"one entry", 3, -1, {}, 3, {"enabled", "label", "visible"}, 0, {}},
      {"one entry, filtered", 6, 0, {"toggle-state", "type"}, 6, {"toggle-state"}, 0, {}},
  };
  for (const Case& c : cases) {
    const std::optional<HostMenu> menu = host.menu(c.parent, c.depth, c.names);
    ASSERT_TRUE(menu.has_value()) << c.what;
    EXPECT_EQ(menu->id, c.id) << c.what;
    EXPECT_EQ(menu->properties.keys(), c.rootKeys) << c.what;
    ASSERT_EQ(menu->entries.size(), c.children) << c.what;
    // Layouts without children have no third entry to look at, so the index is guarded.
    if (c.children > 2) {
      EXPECT_EQ(menu->entries[2].properties.keys(), c.thirdKeys) << c.what;
    }
  }
  // The sample menu ends at id 8, so 9 is the first id past it. An unknown parent gets an error,
  // not an empty layout that a host could take for an empty menu.
  for (int unknown : {9, -1, 1000}) {
    const QDBusMessage reply = host.callMenu(QStringLiteral("GetLayout"), {unknown, -1, QStringList()});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << unknown;
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << unknown;
  }
}

TEST_F(SniTrayMenuTest, GroupPropertiesAndSinglePropertiesOfItems) {
  SniHost& host = startHost();
  showMenu();
  const auto group = [&](const QList<int>& ids, const QStringList& names) {
    const QDBusMessage reply = host.callMenu(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(ids), names});
    // This has to be EXPECT: an ASSERT leaves the function with a bare return, which does not
    // compile in a lambda that returns a value.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return qdbus_cast<QList<DbusMenuItemProperties>>(reply.arguments().value(0));
  };
  // The answer follows the order of the request, 3, 2, 7, and leaves out 99 without failing. Each
  // item carries only those of the asked properties it has: the separator has no label, the others
  // no type.
  const QList<DbusMenuItemProperties> some = group({3, 2, 99, 7}, {QStringLiteral("label"), QStringLiteral("type")});
  EXPECT_EQ(some, (QList<DbusMenuItemProperties>{
                      {3, {{QStringLiteral("label"), QStringLiteral("Disconnect")}}},
                      {2, {{QStringLiteral("type"), QStringLiteral("separator")}}},
                      {7, {{QStringLiteral("label"), QStringLiteral("Block traffic when the tunnel drops")}}}}));
  // No ids: every item, the root first.
  const QList<DbusMenuItemProperties> all = group({}, {});
  // Eight entries and the root make nine items, and since ids are positions, the item at index i
  // has id i.
  ASSERT_EQ(all.size(), 9);
  for (int i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id, i);
  EXPECT_EQ(all[6].properties.value(QStringLiteral("toggle-type")), QVariant(QStringLiteral("checkmark")));

  const QDBusMessage state = host.callMenu(QStringLiteral("GetProperty"), {7, QStringLiteral("toggle-state")});
  ASSERT_EQ(state.type(), QDBusMessage::ReplyMessage);
  // The D-Bus signature of the result is a variant, so the value arrives wrapped in a QDBusVariant
  // and is unwrapped before it is compared.
  EXPECT_EQ(state.arguments().value(0).value<QDBusVariant>().variant(), QVariant(1));
  // An unknown id and a property that a known item does not have are answered alike, with an
  // error. Unlike the group call, nothing is left out silently here.
  const std::pair<int, const char*> missing[] = {{99, "label"}, {2, "label"}, {3, "toggle-state"}, {0, "label"}};
  for (const auto& [id, name] : missing) {
    const QDBusMessage reply = host.callMenu(QStringLiteral("GetProperty"), {id, QString::fromLatin1(name)});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << id << " " << name;
  }
}

TEST_F(SniTrayMenuTest, ARebuiltMenuBumpsTheRevisionAndClicksFollowTheNewLayout) {
  SniHost& host = startHost();
  showMenu();
  // The signal for the first menu has to be in before the menu is rebuilt, or the wait for the
  // second signal below would have no firm starting count.
  ASSERT_TRUE(spinUntil([&] { return host.layoutUpdates() == 1; }));
  EXPECT_EQ(host.lastLayoutRevision(), 1u);
  EXPECT_EQ(host.lastLayoutParent(), 0);
  ASSERT_EQ(host.menu()->revision, 1u);

  // The host read revision 1; the client now turns the toggle into "Connect".
  QVector<TrayMenuEntry> rebuilt = sampleTrayMenu();
  rebuilt[0].label = QStringLiteral("Disconnected");
  rebuilt[2].label = QStringLiteral("Connect");
  finish(service().setContextMenu(rebuilt));
  ASSERT_TRUE(spinUntil([&] { return host.layoutUpdates() == 2; }));
  EXPECT_EQ(host.lastLayoutRevision(), 2u);
  EXPECT_EQ(host.lastLayoutParent(), 0);

  // A click on id 3 sent with the old layout in view lands on the entry now in that place.
  ASSERT_TRUE(host.click(3));
  ASSERT_TRUE(spinUntil([&] { return !listener_.clicks.isEmpty(); }));
  // The id is looked up when the click arrives, in the menu of that moment, so the listener gets
  // the rebuilt entry with its "Connect" label.
  EXPECT_EQ(listener_.clicks, QVector<TrayMenuEntry>{rebuilt[2]});

  const std::optional<HostMenu> menu = host.menu();
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->revision, 2u);
  EXPECT_EQ(menu->entries[2].label, QStringLiteral("Connect"));

  // A shorter menu: ids past its end are unknown now.
  finish(service().setContextMenu({rebuilt[2], rebuilt[7]}));
  ASSERT_TRUE(spinUntil([&] { return host.layoutUpdates() == 3; }));
  EXPECT_EQ(host.menu()->entries.size(), 2);
  // The stale id 8 is sent first, so a click wrongly made from it would be recorded before the one
  // from id 2.
  ASSERT_TRUE(host.click(8));
  ASSERT_TRUE(host.click(2));
  ASSERT_TRUE(spinUntil([&] { return listener_.clicks.size() == 2; }));
  // "toggle" is left from the click on id 3 further up. Only "quit" is new, and it comes from id
  // 2.
  EXPECT_EQ(keysOf(listener_.clicks), (std::vector<std::string>{"toggle", "quit"}));
}

}  // namespace
}  // namespace tarnek::desktop
