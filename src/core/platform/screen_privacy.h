#pragma once

#include <QCoro/QCoroTask>

namespace tarnek {

// Screen-capture blocking, which exists only on phones: on the desktop it does nothing.
class ScreenPrivacy {
 public:
  QCoro::Task<void> sincronizarConPreferencia() { co_return; }
  bool activa() const { return activa_; }

 private:
  bool activa_ = false;
};

}  // namespace tarnek
