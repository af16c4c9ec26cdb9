/*
 * Keeps the icons as SVG path data under their names and hands out one path for a name. The first
 * lookup builds the whole table and later ones only search it. The gear outline is calculated; the
 * other paths are fixed text, some joined from an outline shared by several icons and a mark of
 * their own. The strings hold geometry alone, without colour, line width or fill, so whoever draws
 * them has to choose these. Some icons, such as `add`, are bare lines that enclose no area and
 * show only when stroked.
 */
#include "shared/widgets/icon_set.h"

#include <QHash>
#include <QStringList>
#include <cmath>
#include <numbers>

namespace tarnek {
namespace {

// Two fixed decimals keep the path short and free of exponents, which the default format could
// produce for tiny values. QString::number ignores the user's locale, so the separator is a point
// even where people write a comma; a comma would split one coordinate into two. 7.6 becomes
// "7.60".
QString num(double v) { return QString::number(v, 'f', 2); }

// A gear of `teeth` teeth around (12, 12), with a round hole.
QString gear(int teeth, double outer, double inner, double hole) {
  // One piece per point, joined with spaces at the end. Eight teeth give 32 points, and with the
  // closing Z and the hole that makes 34 pieces.
  QStringList parts;
  // The angle from one tooth to the next in radians: 8 teeth give 0.785, or 45 degrees. `teeth`
  // must be at least 1, because without a first point the path would begin with Z instead of the M
  // that SVG requires.
  const double step = 2 * std::numbers::pi / teeth;
  for (int i = 0; i < teeth; ++i) {
    // The middle of tooth `i`. Tooth 0 points right; as y grows downwards, larger angles turn
    // clockwise on screen, so with 8 teeth tooth 2 points down.
    const double a = i * step;
    // Two corners of the tooth's top on the outer radius, then two ends of the valley on the inner
    // one. As shares of a step, the top takes 0.36 (-0.18 to 0.18), the falling flank 0.14 (to
    // 0.32), the valley 0.36 (to 0.68) and the rising flank the last 0.14, up to the next tooth's
    // first corner at 0.82. The shares add up to 1, so teeth meet without overlap; a changed
    // number has to keep this order.
    const double pts[4][2] = {{a - step * 0.18, outer}, {a + step * 0.18, outer},
                              {a + step * 0.32, inner}, {a + step * 0.68, inner}};
    for (int k = 0; k < 4; ++k) {
      // From angle and radius to a point around (12, 12). For the gear used below, tooth 0 starts
      // at -8.1 degrees on radius 10, which gives 21.90 and 10.59, and its valley starts at 14.4
      // degrees on radius 7.6, which gives 19.36 and 13.89.
      const double x = 12 + pts[k][1] * std::cos(pts[k][0]);
      const double y = 12 + pts[k][1] * std::sin(pts[k][0]);
      // Only the very first point moves the pen; the others draw lines, so the teeth form one
      // outline. An M for each tooth would break it into separate pieces.
      parts << ((i == 0 && k == 0) ? QStringLiteral("M") : QStringLiteral("L")) + num(x) + QLatin1Char(' ') + num(y);
    }
  }
  // Draws the last rising flank, from the end of the last valley back to the first corner.
  parts << QStringLiteral("Z");
  // The hole is two half circles, because an SVG arc that ends where it starts draws nothing. With
  // a hole of 3 the path goes from 15.00 to 9.00 and back at height 12. Sweep flag 0 runs it
  // anticlockwise, against the clockwise teeth, so the hole stays open under both the nonzero and
  // the even-odd fill rule.
  parts << QStringLiteral("M%1 12 A%2 %2 0 1 0 %3 12 A%2 %2 0 1 0 %1 12 Z").arg(num(12 + hole), num(hole), num(12 - hole));
  return parts.join(QLatin1Char(' '));
}

// The statics are built once, in the order written, on the first call; C++ makes that safe when
// several threads call at once. The order counts: `admin` copies `shield`, and the table copies
// the outlines above it, so each part has to stand before its users.
const QHash<QString, QString>& table() {
  // Symmetric about x = 12, with its sides 7.5 away at 4.5 and 19.5. It ends closed, so a mark
  // appended to it, as in `security` and `privacy_tip`, must begin with its own M.
  static const QString shield = QStringLiteral("M12 2.5 L4.5 5.3 V11 C4.5 15.9 7.7 20 12 21.5 C16.3 20 19.5 15.9 19.5 11 V5.3 Z");
  // Two equal boxes, the second 10 units below the first, each with a small slot at its left.
  // Moving one part means moving its twin by the same amount.
  static const QString rack = QStringLiteral("M4 4 H20 V10 H4 Z M4 14 H20 V20 H4 Z M6.5 6.3 H8.5 V7.7 H6.5 Z M6.5 16.3 H8.5 V17.7 H6.5 Z");
  // A head of radius 4 around (12, 7.5) above closed shoulders that start 3 units below it.
  static const QString person = QStringLiteral(
      "M12 3.5 A4 4 0 1 0 12 11.5 A4 4 0 1 0 12 3.5 Z M4 20.5 C4 16.5 7.6 14.5 12 14.5 C16.4 14.5 20 16.5 20 20.5 Z");
  // Teeth reach radius 10 and valleys 7.6, so a tooth is 2.4 deep, and 4.6 of solid ring remains
  // between valley and hole. With 8 teeth one lies on each axis, and the outline spans 2.10 to
  // 21.90 both ways.
  static const QString gearPath = gear(8, 10, 7.6, 3);
  // The shield with a smaller figure inside: a head of radius 2.2 around (12, 9.7) and shoulders
  // from 8.3 to 15.7, clear of the shield's sides.
  static const QString admin = shield + QStringLiteral(" M12 7.5 A2.2 2.2 0 1 0 12 11.9 A2.2 2.2 0 1 0 12 7.5 Z"
                                                     " M8.3 16.2 C8.8 14.5 10.2 13.6 12 13.6 C13.8 13.6 15.2 14.5 15.7 16.2 Z");
  // A ring of radius 9.5 around (12, 12), in two halves for the same reason as the gear's hole.
  // Marks added to it are placed against this radius: the slash of `block` ends at 5.3 and 18.7,
  // 6.7 from the centre on each axis, which is about 9.48 along the diagonal and so meets the
  // ring. A new radius would need these marks moved too.
  static const QString circle = QStringLiteral("M12 2.5 A9.5 9.5 0 1 0 12 21.5 A9.5 9.5 0 1 0 12 2.5 Z");
  // Names are the keys callers pass, so renaming one breaks its lookup without a compile error,
  // and a repeated key would silently replace the earlier entry. A plain name and its `_filled`
  // partner hold the same path, so the difference between them has to come from how it is drawn.
  // Segments of 0.01, as in `more_vert`, are dots whose size comes from the line width.
  static const QHash<QString, QString> icons{
      {QStringLiteral("shield"), shield},
      {QStringLiteral("shield_filled"), shield},
      {QStringLiteral("dns"), rack},
      {QStringLiteral("dns_filled"), rack},
      {QStringLiteral("person"), person},
      {QStringLiteral("person_filled"), person},
      {QStringLiteral("settings"), gearPath},
      {QStringLiteral("settings_filled"), gearPath},
      {QStringLiteral("admin_panel"), admin},
      {QStringLiteral("admin_panel_filled"), admin},
      {QStringLiteral("error_outline"), circle + QStringLiteral(" M12 7 V13 M12 16.2 V16.8")},
      {QStringLiteral("refresh"), QStringLiteral("M19.5 12 A7.5 7.5 0 1 1 17.3 6.7 M19.5 3.5 V8 H15")},
      {QStringLiteral("check_circle"), circle + QStringLiteral(" M7.8 12.3 L10.6 15 L16.3 9.3")},
      {QStringLiteral("check"), QStringLiteral("M5 12.5 L9.5 17 L19 7.5")},
      {QStringLiteral("info"), circle + QStringLiteral(" M12 11 V17 M12 7.2 V7.8")},
      {QStringLiteral("inbox"), QStringLiteral("M4 13 L6.5 5 H17.5 L20 13 V19 H4 Z M4 13 H8.5 C8.5 15 10 16 12 16 C14 16 15.5 15 15.5 13 H20")},
      {QStringLiteral("arrow_back"), QStringLiteral("M19 12 H5 M11 6 L5 12 L11 18")},
      {QStringLiteral("close"), QStringLiteral("M6 6 L18 18 M18 6 L6 18")},
      // Connect screen.
      {QStringLiteral("power"), QStringLiteral("M12 3 V11 M7.4 6.2 A7.5 7.5 0 1 0 16.6 6.2")},
      {QStringLiteral("sync"), QStringLiteral("M4.5 12 A7.5 7.5 0 0 1 17.3 6.7 M18 3.5 V7.5 H14 M19.5 12 A7.5 7.5 0 0 1 6.7 17.3 M6 20.5 V16.5 H10")},
      {QStringLiteral("sync_disabled"), QStringLiteral("M4.5 12 A7.5 7.5 0 0 1 17.3 6.7 M18 3.5 V7.5 H14 M19.5 12 A7.5 7.5 0 0 1 6.7 17.3 M4 4 L20 20")},
      {QStringLiteral("lock"), QStringLiteral("M6 10.5 H18 V20 H6 Z M8.5 10.5 V7.5 A3.5 3.5 0 0 1 15.5 7.5 V10.5 M12 14 V16.5")},
      {QStringLiteral("lock_open"), QStringLiteral("M6 10.5 H18 V20 H6 Z M8.5 10.5 V7.5 A3.5 3.5 0 0 1 15.3 6.4 M12 14 V16.5")},
      {QStringLiteral("route"), QStringLiteral("M6 19 A2 2 0 1 0 6 15 A2 2 0 1 0 6 19 Z M18 9 A2 2 0 1 0 18 5 A2 2 0 1 0 18 9 Z M8 17 H15 A3 3 0 0 0 15 11 H9 A3 3 0 0 1 9 5 H16")},
      {QStringLiteral("globe"), QStringLiteral("M12 2.5 A9.5 9.5 0 1 0 12 21.5 A9.5 9.5 0 1 0 12 2.5 Z M2.5 12 H21.5 M12 2.5 C8.5 6 8.5 18 12 21.5 M12 2.5 C15.5 6 15.5 18 12 21.5")},
      {QStringLiteral("chevron_right"), QStringLiteral("M9 5.5 L15.5 12 L9 18.5")},
      {QStringLiteral("unfold_more"), QStringLiteral("M7.5 9 L12 4.5 L16.5 9 M7.5 15 L12 19.5 L16.5 15")},
      {QStringLiteral("data_usage"), QStringLiteral("M12 3 A9 9 0 1 0 21 12 M12 3 V7 A5 5 0 1 1 7 12 M21 12 H17")},
      {QStringLiteral("download"), QStringLiteral("M12 4 V15 M7 10.5 L12 15.5 L17 10.5 M5 19.5 H19")},
      {QStringLiteral("system_update"),
       QStringLiteral("M7.5 2.5 H16.5 A1.5 1.5 0 0 1 18 4 V20 A1.5 1.5 0 0 1 16.5 21.5 H7.5 A1.5 1.5 0 0 1 6 20 V4 "
                      "A1.5 1.5 0 0 1 7.5 2.5 Z M12 7 V15 M8.8 11.8 L12 15 L15.2 11.8 M10.5 18.5 H13.5")},
      {QStringLiteral("upload"), QStringLiteral("M12 20 V9 M7 13.5 L12 8.5 L17 13.5 M5 4.5 H19")},
      {QStringLiteral("timer"), QStringLiteral("M12 5 A8 8 0 1 0 12 21 A8 8 0 1 0 12 5 Z M12 9 V13 L14.5 15 M9.5 2.5 H14.5")},
      {QStringLiteral("ticket"), QStringLiteral("M5.5 6 H18.5 A1.5 1.5 0 0 1 20 7.5 V9.8 A2.2 2.2 0 0 0 20 14.2 V16.5 A1.5 1.5 0 0 1 18.5 18"
                                                " H5.5 A1.5 1.5 0 0 1 4 16.5 V14.2 A2.2 2.2 0 0 0 4 9.8 V7.5 A1.5 1.5 0 0 1 5.5 6 Z"
                                                " M15 9 V9.01 M15 12 V12.01 M15 15 V15.01")},
      {QStringLiteral("key"), QStringLiteral("M8 15.5 A3.5 3.5 0 1 0 8 8.5 A3.5 3.5 0 1 0 8 15.5 Z M11.5 12 H20.5 V15 M17.5 12 V14.5")},
      {QStringLiteral("speed"), QStringLiteral("M4.5 17 A8 8 0 1 1 19.5 17 M12 13.5 L16 8.5")},
      {QStringLiteral("security"), shield + QStringLiteral(" M8.8 12 L11 14.2 L15.4 9.8")},
      {QStringLiteral("push_pin"), QStringLiteral("M9 3.5 H15 M10 3.5 V9.5 L7 13 H17 L14 9.5 V3.5 M12 13 V20.5")},
      {QStringLiteral("expand_more"), QStringLiteral("M6.5 9.5 L12 15 L17.5 9.5")},
      // Account pages.
      {QStringLiteral("card_giftcard"), QStringLiteral("M4 9 H20 V13 H4 Z M5.5 13 V20 H18.5 V13 M12 9 V20 M12 9 C10.5 5 7 5 7.5 7.3 C7.8 8.6 10 9 12 9 C14 9 16.2 8.6 16.5 7.3 C17 5 13.5 5 12 9")},
      {QStringLiteral("logout"), QStringLiteral("M10 4 H5 V20 H10 M15.5 8 L19.5 12 L15.5 16 M19.5 12 H9.5")},
      {QStringLiteral("savings"), QStringLiteral("M5 11 C5 7.5 8 5.5 12 5.5 C15.5 5.5 18 7 18.8 9.5 H20.5 V13.5 H18.8 C18.3 15 17.3 16 16 16.7 V19.5 H13.5 V17.5 H10 V19.5 H7.5 V16.5 C6 15.5 5 13.5 5 11 Z M9.5 5.9 C9.5 4.5 10.5 3.5 12 3.5 M15 10 V10.01")},
      {QStringLiteral("person_add"), QStringLiteral("M10 3.5 A4 4 0 1 0 10 11.5 A4 4 0 1 0 10 3.5 Z M2.5 20.5 C2.5 16.5 5.8 14.5 10 14.5 C12 14.5 13.7 15 15 15.8 M19 13 V20 M15.5 16.5 H22.5")},
      {QStringLiteral("devices"), QStringLiteral("M3.5 5.5 H17 V8 M3.5 5.5 V16 H12 M2 18.5 H12 M14 8.5 H21 V19.5 H14 Z M17.5 17 V17.01")},
      {QStringLiteral("star_filled"), QStringLiteral("M12 3 L14.6 8.6 L20.6 9.2 L16 13.2 L17.4 19.2 L12 16 L6.6 19.2 L8 13.2 L3.4 9.2 L9.4 8.6 Z")},
      // Management.
      {QStringLiteral("people"), QStringLiteral("M9 4.5 A3.2 3.2 0 1 0 9 10.9 A3.2 3.2 0 1 0 9 4.5 Z M2.5 19.5 C2.5 15.8 5.4 13.8 9 13.8 C12.6 13.8 15.5 15.8 15.5 19.5 Z M15.5 4.8 A3 3 0 0 1 15.5 10.6 M17.5 13.9 C19.9 14.5 21.5 16.4 21.5 19.5")},
      {QStringLiteral("wallet"), QStringLiteral("M4 6.5 H18 A2 2 0 0 1 20 8.5 V18 A2 2 0 0 1 18 20 H6 A2 2 0 0 1 4 18 Z M4 6.5 L15.5 3.5 V6.5 M15 11.5 H20 V15.5 H15 A2 2 0 0 1 15 11.5 Z")},
      {QStringLiteral("search"), QStringLiteral("M10.5 4 A6.5 6.5 0 1 0 10.5 17 A6.5 6.5 0 1 0 10.5 4 Z M15.3 15.3 L20.5 20.5")},
      {QStringLiteral("share"), QStringLiteral("M18 3.5 A2.5 2.5 0 1 0 18 8.5 A2.5 2.5 0 1 0 18 3.5 Z M6 9.5 A2.5 2.5 0 1 0 6 14.5 A2.5 2.5 0 1 0 6 9.5 Z M18 15.5 A2.5 2.5 0 1 0 18 20.5 A2.5 2.5 0 1 0 18 15.5 Z M8.2 10.8 L15.8 7.2 M8.2 13.2 L15.8 16.8")},
      {QStringLiteral("more_vert"), QStringLiteral("M12 5 V5.01 M12 12 V12.01 M12 19 V19.01")},
      {QStringLiteral("schedule"), circle + QStringLiteral(" M12 7 V12 L15.5 14")},
      {QStringLiteral("card_membership"), QStringLiteral("M4 5 H20 V16 H4 Z M4 12 H20 M9 16 V20.5 L11 19 L13 20.5 V16")},
      {QStringLiteral("event"), QStringLiteral("M4.5 6 H19.5 V20 H4.5 Z M4.5 10 H19.5 M8.5 3.5 V7.5 M15.5 3.5 V7.5 M14 14 H17 V17 H14 Z")},
      {QStringLiteral("tune"), QStringLiteral("M4 7 H13 M17 7 H20 M15 5 V9 M4 17 H7 M11 17 H20 M9 15 V19 M4 12 H20")},
      {QStringLiteral("edit"), QStringLiteral("M4.5 19.5 L5.3 15.7 L15.8 5.2 L18.8 8.2 L8.3 18.7 Z M13.8 7.2 L16.8 10.2")},
      {QStringLiteral("block"), circle + QStringLiteral(" M5.3 5.3 L18.7 18.7")},
      {QStringLiteral("content_copy"), QStringLiteral("M8.5 8.5 H19.5 V20.5 H8.5 Z M15.5 8.5 V3.5 H4.5 V15.5 H8.5")},
      {QStringLiteral("add"), QStringLiteral("M12 5 V19 M5 12 H19")},
      {QStringLiteral("delete"), QStringLiteral("M5 7 H19 M10 4 H14 M7 7 L8 20 H16 L17 7 M10.5 10.5 V16.5 M13.5 10.5 V16.5")},
      {QStringLiteral("phone_android"), QStringLiteral("M7 2.5 H17 V21.5 H7 Z M7 5.5 H17 M7 18 H17 M11 19.8 H13")},
      {QStringLiteral("phone_iphone"), QStringLiteral("M8.5 2.5 H15.5 A1.5 1.5 0 0 1 17 4 V20 A1.5 1.5 0 0 1 15.5 21.5 H8.5 A1.5 1.5 0 0 1 7 20 V4 A1.5 1.5 0 0 1 8.5 2.5 Z M10.5 4.8 H13.5 M12 19 V19.01")},
      {QStringLiteral("laptop_windows"), QStringLiteral("M4.5 5.5 H19.5 V15.5 H4.5 Z M2 18.5 H22 M9.5 8.3 H11.6 V10.3 H9.5 Z M12.4 8.3 H14.5 V10.3 H12.4 Z M9.5 11.1 H11.6 V13 H9.5 Z M12.4 11.1 H14.5 V13 H12.4 Z")},
      {QStringLiteral("laptop_mac"), QStringLiteral("M4.5 5.5 H19.5 V15.5 H4.5 Z M2 18.5 H22 M12 8 C11 8 10 9 10 10.5 C10 12 11 13 12 13 C13 13 14 12 14 10.5 C14 9 13 8 12 8 M12 8 C12 7.2 12.6 6.7 13.2 6.7")},
      {QStringLiteral("desktop_windows"), QStringLiteral("M3 4.5 H21 V16 H3 Z M12 16 V19.5 M8 19.5 H16")},
      // Settings.
      {QStringLiteral("language"), circle + QStringLiteral(" M2.5 12 H21.5 M12 2.5 C9 5.5 8 8.5 8 12 C8 15.5 9 18.5 12 21.5"
                                                          " M12 2.5 C15 5.5 16 8.5 16 12 C16 15.5 15 18.5 12 21.5")},
      {QStringLiteral("brightness"), QStringLiteral("M12 7.5 A4.5 4.5 0 1 0 12 16.5 A4.5 4.5 0 1 0 12 7.5 Z M12 2 V4.5 M12 19.5 V22"
                                                    " M2 12 H4.5 M19.5 12 H22 M4.9 4.9 L6.7 6.7 M17.3 17.3 L19.1 19.1"
                                                    " M4.9 19.1 L6.7 17.3 M17.3 6.7 L19.1 4.9")},
      {QStringLiteral("wifi_lock"), QStringLiteral("M2.5 9 C7.5 4.5 16.5 4.5 21.5 9 M5.5 12.3 C9 9.3 13 9.1 16 10.8"
                                                   " M8.7 15.6 C10 14.5 11.5 14.2 12.7 14.4 M15 15.5 H21 V20.5 H15 Z"
                                                   " M16.3 15.5 V14 A1.7 1.7 0 0 1 19.7 14 V15.5")},
      {QStringLiteral("fingerprint"), QStringLiteral("M7 19 C5.8 17 5.2 14.8 5.2 12.5 A6.8 6.8 0 0 1 18.8 12.5 C18.8 14 18.6 15.3"
                                                     " 18.2 16.5 M9.6 20.5 C8.6 18.2 8.2 15.5 8.2 12.8 A3.8 3.8 0 0 1 15.8 12.8"
                                                     " C15.8 15.5 15.3 17.8 14.4 20 M12 12.8 C12 15.8 12.4 18.2 12.9 20.8"
                                                     " M7.2 6.2 A8.5 8.5 0 0 1 16.8 6.2")},
      {QStringLiteral("upgrade"), QStringLiteral("M12 20 V6 M6 12 L12 6 L18 12 M5 3.5 H19")},
      {QStringLiteral("help"), circle + QStringLiteral(" M9.3 9.3 C9.3 7.8 10.5 6.8 12 6.8 C13.5 6.8 14.7 7.8 14.7 9.2"
                                                      " C14.7 11.2 12 11.4 12 13.6 M12 16.8 V17.3")},
      {QStringLiteral("description"), QStringLiteral("M6 2.5 H14.5 L19 7 V21.5 H6 Z M14.5 2.5 V7 H19 M9 12 H16 M9 15.5 H16 M9 19 H13")},
      {QStringLiteral("privacy_tip"), shield + QStringLiteral(" M12 10.5 V15.5 M12 7.6 V8.1")},
      {QStringLiteral("report"), QStringLiteral("M8.2 2.5 H15.8 L21.5 8.2 V15.8 L15.8 21.5 H8.2 L2.5 15.8 V8.2 Z M12 7.5 V13"
                                                " M12 16.2 V16.7")},
      {QStringLiteral("open_in_new"), QStringLiteral("M19 13.5 V19.5 H4.5 V5 H10.5 M14 3.5 H20.5 V10 M20.5 3.5 L11 13")},
      {QStringLiteral("chat"), QStringLiteral("M4 4 H20 V16 H8 L4 20 Z M8 9 H16 M8 12 H13")},
      {QStringLiteral("link"), QStringLiteral("M10 14 A4 4 0 0 0 15.7 14 L19 10.7 A4 4 0 0 0 13.3 5 L11.8 6.5"
                                              " M14 10 A4 4 0 0 0 8.3 10 L5 13.3 A4 4 0 0 0 10.7 19 L12.2 17.5")},
      {QStringLiteral("person_remove"), QStringLiteral("M10 3.5 A4 4 0 1 0 10 11.5 A4 4 0 1 0 10 3.5 Z"
                                                       " M2.5 20.5 C2.5 16.5 6 14.5 10 14.5 C12 14.5 13.8 15 15 15.9"
                                                       " M16 11 H22")},
  };
  // The table is static, so the reference stays valid after the call.
  return icons;
}

}  // namespace

// The name must match exactly, including case. An unknown name gives an empty string, with no
// error and no substitute icon, so a misspelt name shows up only as a missing picture.
QString IconSet::path(const QString& name) { return table().value(name); }

}  // namespace tarnek
