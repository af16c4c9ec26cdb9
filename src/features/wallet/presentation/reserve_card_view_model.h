#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "features/wallet/presentation/wallet_provider.h"

namespace tarnek {

// The reserve card's look for a wallet; all texts are Spanish in both languages.
struct ReserveLook {
  bool shown = false;
  bool hasReserve = false;
  QString amount;  // "3 GB", "2.5 GB"
  QString title;   // "Reserva agotada" when the reserve is empty
  QString text;
};
ReserveLook reserveLook(const std::optional<WalletDto>& wallet);

// The data reserve card of the data-usage page.
class ReserveCardViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString heading READ heading CONSTANT)
  Q_PROPERTY(bool hasReserve READ hasReserve NOTIFY changed)
  Q_PROPERTY(QString amount READ amount NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)

 public:
  explicit ReserveCardViewModel(QObject* parent = nullptr);
  ~ReserveCardViewModel() override;

  static void setDependencies(std::function<WalletProvider*()> make);
  void attach(WalletProvider* wallet);

  bool shown() const { return look_.shown; }
  static QString heading() { return QStringLiteral("Reserva de datos"); }
  bool hasReserve() const { return look_.hasReserve; }
  QString amount() const { return look_.amount; }
  QString title() const { return look_.title; }
  QString text() const { return look_.text; }

 signals:
  void changed();

 private:
  WalletProvider* wallet_ = nullptr;
  ReserveLook look_;
  Subscription watch_;
};

}  // namespace tarnek
