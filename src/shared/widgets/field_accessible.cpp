/*
 * Answers assistive technology for a text input by reading the item's properties and calling its
 * methods by name through the meta-object system. It keeps no copy of the text, so each answer
 * reflects the field at that moment. Reads of the text go through `shown`, which makes offsets
 * count in the displayed text. The item can be gone while the interface is still asked, which is
 * why the methods check it before use.
 */
#include "shared/widgets/field_accessible.h"

#include <QQuickWindow>
#include <algorithm>
#include <QRectF>

namespace tarnek {
namespace {

// Must match the properties declared in QML: without `spokenName` a field is not handled at all,
// and without `spokenDescription` the attached description is used.
constexpr const char* kNameProperty = "spokenName";
constexpr const char* kDescriptionProperty = "spokenDescription";

}  // namespace

FieldAccessible::FieldAccessible(QQuickItem* field) : ItemAccessible(field) {}

bool FieldAccessible::handles(QObject* object) {
  // The class is matched by name, which also accepts types derived from it, and the property
  // lookup finds properties declared in QML.
  return object && object->inherits("QQuickTextInput") && object->metaObject()->indexOfProperty(kNameProperty) >= 0;
}

QString FieldAccessible::shown() const { return item() ? item()->property("displayText").toString() : QString(); }

QString FieldAccessible::text(QAccessible::Text t) const {
  QQuickItem* field = item();
  if (!field) return {};
  switch (t) {
    case QAccessible::Name: {
      const QString own = field->property(kNameProperty).toString();
      // An empty `spokenName` falls back to the attached name, so the field is not left nameless
      // while that one is set.
      return own.isEmpty() ? attached("name").toString() : own;
    }
    case QAccessible::Description: {
      const QVariant own = field->property(kDescriptionProperty);
      // Here the test is whether the property exists, not whether it is empty: a declared but
      // empty description means there is nothing to describe, and the attached one stays out.
      return own.isValid() ? own.toString() : attached("description").toString();
    }
    case QAccessible::Value:
      return shown();
    default:
      return {};
  }
}

QAccessible::Role FieldAccessible::role() const { return QAccessible::EditableText; }

QAccessible::State FieldAccessible::state() const {
  QAccessible::State s = baseState();
  QQuickItem* field = item();
  if (!field) return s;
  const bool readOnly = field->property("readOnly").toBool();
  // A read-only field stays focusable, so its text can still be reached and selected.
  s.focusable = field->isEnabled();
  s.editable = !readOnly;
  s.readOnly = readOnly;
  s.selectableText = true;
  // TextInput.Normal is 0: every other echo mode hides what was typed.
  s.passwordEdit = field->property("echoMode").toInt() != 0;
  return s;
}

// The casts matter: each base sits at its own address inside the object, and the caller turns the
// void pointer straight back into the interface type it asked for.
void* FieldAccessible::interface_cast(QAccessible::InterfaceType type) {
  switch (type) {
    case QAccessible::TextInterface:
      return static_cast<QAccessibleTextInterface*>(this);
    case QAccessible::EditableTextInterface:
      return static_cast<QAccessibleEditableTextInterface*>(this);
    case QAccessible::ActionInterface:
      return static_cast<QAccessibleActionInterface*>(this);
    default:
      return nullptr;
  }
}

void FieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = 0;
  // One selection exists at most, with index 0; any other index leaves both offsets at 0.
  if (selectionIndex != 0 || !item()) return;
  *startOffset = item()->property("selectionStart").toInt();
  *endOffset = item()->property("selectionEnd").toInt();
}

int FieldAccessible::selectionCount() const {
  if (!item()) return 0;
  return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

// Replaces the current selection, since the field holds just one.
void FieldAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void FieldAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0 && item()) QMetaObject::invokeMethod(item(), "deselect");
}

void FieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0 && item()) QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

int FieldAccessible::cursorPosition() const { return item() ? item()->property("cursorPosition").toInt() : 0; }

void FieldAccessible::setCursorPosition(int position) {
  if (item()) item()->setProperty("cursorPosition", position);
}

// A negative end means up to the end of the text, and the rest is clamped so that start never
// passes end. With "abcde", (2, -1) gives "cde", (-3, 9) the whole text and (4, 2) an empty
// string.
QString FieldAccessible::text(int startOffset, int endOffset) const {
  const QString s = shown();
  startOffset = std::clamp(startOffset, 0, static_cast<int>(s.size()));
  endOffset = endOffset < 0 ? static_cast<int>(s.size()) : std::clamp(endOffset, startOffset, static_cast<int>(s.size()));
  return s.mid(startOffset, endOffset - startOffset);
}

// Counts UTF-16 units, as QString does, so a character outside the basic plane counts as 2.
int FieldAccessible::characterCount() const { return static_cast<int>(shown().size()); }

QRect FieldAccessible::characterRect(int offset) const {
  QQuickItem* field = item();
  if (!field || !field->window()) return {};
  QRectF box;
  QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, offset));
  // The rectangle goes from field to scene to screen coordinates; only its corner needs the
  // window's position, the size is taken from the scene.
  const QRectF scene = field->mapRectToScene(box);
  return QRect(field->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

int FieldAccessible::offsetAtPoint(const QPoint& point) const {
  QQuickItem* field = item();
  if (!field || !field->window()) return -1;
  const QPointF local = field->mapFromScene(field->window()->mapFromGlobal(point));
  int position = -1;
  QMetaObject::invokeMethod(field, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, local.x()),
                            Q_ARG(qreal, local.y()));
  return position;
}

void FieldAccessible::scrollToSubstring(int, int) {}

QString FieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = offset;
  *endOffset = offset;
  return {};
}

void FieldAccessible::deleteText(int startOffset, int endOffset) {
  if (item()) QMetaObject::invokeMethod(item(), "remove", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

void FieldAccessible::insertText(int offset, const QString& text) {
  if (item()) QMetaObject::invokeMethod(item(), "insert", Q_ARG(int, offset), Q_ARG(QString, text));
}

// Deleting first keeps `startOffset` valid, because the text before it is untouched: "abcdef" with
// (2, 4, "XY") becomes "abef", then "abXYef". Inserting first would shift the range to delete.
// These are two edits, so the field briefly holds the shortened text.
void FieldAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  deleteText(startOffset, endOffset);
  insertText(startOffset, text);
}

QStringList FieldAccessible::actionNames() const { return {QAccessibleActionInterface::setFocusAction()}; }

}  // namespace tarnek
