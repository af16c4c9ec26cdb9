#pragma once

#include "shared/widgets/item_accessible.h"

namespace tarnek {

// The accessible side of the app's text fields (AppTextField), in place of Qt Quick's own.
//
// When a screen reader starts after a Qt Quick Controls text field was created, the field
// replaces its accessible name and description with its placeholder text: through AT-SPI a
// password field (no placeholder) then reads as a nameless "password text", and an e-mail field
// is named by its example address instead of its label. A text input that declares a
// `spokenName` property gets this interface instead: the name is `spokenName`, the description
// `spokenDescription` (the field's error while it shows), the role stays editable text with the
// password state while the text is hidden, and the text offered to assistive technology is what
// the screen shows (`displayText`: dots for a hidden password), never the secret itself.
class FieldAccessible : public ItemAccessible,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit FieldAccessible(QQuickItem* field);

  // Whether `object` is a text input that gets this interface.
  static bool handles(QObject* object);

  QString text(QAccessible::Text t) const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface, over the displayed text.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

  QStringList actionNames() const override;

 private:
  QString shown() const;
};

}  // namespace tarnek
