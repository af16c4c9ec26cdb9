#pragma once

#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QQmlComponent;
class QQmlEngine;

namespace tarnek::app {

// The root screen's engine and component. start() begins loading the component's types on the
// QML loader thread and returns at once, so the load goes on while the rest of start-up runs on
// this one; create() waits for that load (or does all of it when start() never ran) and builds
// the root object. Every QML error, from the load, the creation or later, is logged as
// "QML error: ...".
class RootScreenLoader {
 public:
  explicit RootScreenLoader(QUrl url);
  ~RootScreenLoader();
  RootScreenLoader(const RootScreenLoader&) = delete;
  RootScreenLoader& operator=(const RootScreenLoader&) = delete;

  // Once, before create(); other calls do nothing.
  void start();
  // The engine, made on first use: its root context takes what the screen reads before create().
  QQmlEngine& engine();
  // The root object, owned by the caller; null when the component has errors or made nothing.
  // `meanwhile` is work the creation would do anyway, run on this thread piece by piece while
  // the load goes on (the pieces left when it ends are dropped).
  std::unique_ptr<QObject> create(const std::vector<std::function<void()>>& meanwhile = {});

 private:
  QUrl url_;
  std::unique_ptr<QQmlEngine> engine_;
  // The load start() began, held until create() takes it over.
  std::unique_ptr<QQmlComponent> loading_;
  bool started_ = false;
};

}  // namespace tarnek::app
