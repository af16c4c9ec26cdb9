#pragma once

#include <QGuiApplication>

namespace tarnek::app {

// The client's application object: an exception thrown by an event handler is logged and the event
// counted as handled, so it never ends the process.
class TarnekApplication final : public QGuiApplication {
  Q_OBJECT
 public:
  TarnekApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tarnek::app
