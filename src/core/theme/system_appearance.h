#pragma once

#include <QObject>
#include <functional>

namespace tarnek {

// Whether the operating system asks for a dark appearance. Qt 6.4 has no colour-scheme query,
// so the default reader judges the application palette's window colour; tests replace it.
class SystemAppearance : public QObject {
  Q_OBJECT

 public:
  explicit SystemAppearance(std::function<bool()> readDark = {}, QObject* parent = nullptr);

  bool isDark() const { return dark_; }
  // Reads again; notifies when the answer changed.
  void refresh();

  static bool paletteLooksDark();

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> readDark_;
  bool dark_ = false;
};

}  // namespace tarnek
