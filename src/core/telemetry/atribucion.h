#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

namespace tarnek {

// The acquisition channel sent with a registration.
class Atribucion {
 public:
  // "directa".
  QCoro::Task<QString> canal();
  // {"channel": canal()}: the registration request's `attribution` member.
  QCoro::Task<QMap<QString, QString>> paraElAlta();
};

}  // namespace tarnek
