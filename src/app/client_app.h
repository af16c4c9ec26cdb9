#pragma once

#include <functional>
#include <memory>

#include "app/di/app_container.h"

class QQuickWindow;

namespace tarnek::app {

class DesktopShell;

// The whole client after its application object exists: the single-instance guard, the start-up
// sequence, the container, the services the screens read and the root window.
class ClientApp {
 public:
  struct Hooks {
    // Adjusts what the container is built with (tools pointing the client at a local service).
    std::function<void(AppContainer::Options&)> containerOptions;
    // Called once the root window exists (its first frame may not be drawn yet).
    std::function<void(QQuickWindow*)> windowShown;
  };

  explicit ClientApp(Hooks hooks = {});
  ~ClientApp();
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // Application name, version, style and fonts; call before the first window.
  static void prepareApplication();

  // Queues the start-up sequence on the event loop; a sequence that must end the process
  // exits the loop with its code.
  void start();

  // Present from the container step on.
  AppContainer* container();
  QQuickWindow* rootWindow();
  // Present from the window set-up on.
  DesktopShell* desktopShell();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnek::app
