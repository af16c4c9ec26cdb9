#include "app/root_screen_loader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <utility>

#include "core/utils/logger.h"

namespace tarnek::app {
namespace {

void logErrors(const QList<QQmlError>& errors) {
  for (const QQmlError& e : errors) Logger::error(QStringLiteral("QML error: ") + e.toString());
}

// The loader thread hands this thread what must run here (a plugin's engine set-up) as posted
// QEvent::User events, and waits for each; answering them between pieces of other work keeps
// the load going. Unanswered, they are answered by the wait in create().
void answerLoader() { QCoreApplication::sendPostedEvents(nullptr, QEvent::User); }

}  // namespace

RootScreenLoader::RootScreenLoader(QUrl url) : url_(std::move(url)) {}

// The component goes before the engine it belongs to.
RootScreenLoader::~RootScreenLoader() { loading_.reset(); }

QQmlEngine& RootScreenLoader::engine() {
  if (!engine_) {
    // A plain engine: the client uses no file selectors, whose look-ups for every file loaded
    // are most of what the application engine adds.
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    // QML errors: a diagnostic line, then Qt's own console output as usual.
    QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), &logErrors);
  }
  return *engine_;
}

void RootScreenLoader::start() {
  if (started_) return;
  started_ = true;
  loading_ = std::make_unique<QQmlComponent>(&engine(), url_, QQmlComponent::Asynchronous);
}

std::unique_ptr<QObject> RootScreenLoader::create(const std::vector<std::function<void()>>& meanwhile) {
  for (const auto& work : meanwhile) {
    answerLoader();
    if (!loading_ || !loading_->isLoading()) break;
    work();
  }
  // A synchronous component for the same address joins the load under way and waits for its
  // end; the asynchronous one could only report it later, from the event loop.
  started_ = true;
  QQmlComponent component(&engine(), url_, QQmlComponent::PreferSynchronous);
  loading_.reset();
  std::unique_ptr<QObject> object(component.create());
  logErrors(component.errors());
  return object;
}

}  // namespace tarnek::app
