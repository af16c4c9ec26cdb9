#pragma once

#include <QObject>

class QQmlContext;

namespace gallery {

// The update screens and the report sheet: their view models in named states as context
// properties (update_forced, update_forced_progress, update_forced_error) and `updateScenes`,
// which shows and hides the closing notice.
void installUpdateScenes(QQmlContext* context);

class UpdateScenes : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void showClosingNotice();
  Q_INVOKABLE void hideClosingNotice();
};

}  // namespace gallery
