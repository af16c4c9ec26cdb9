#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/router/app_router.h"
#include "core/router/presentation/page_stack_model.h"

namespace tarnek {

// QML face of the router. The session inputs are properties that the root screen binds to the
// session; changing the status or sign-in flag re-runs the redirect, changing the role
// rebuilds the branches. Every stack is also a page model, so the view keeps each page's
// screen while pages are pushed over it.
class AppRouterModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY inputsChanged)
  Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY inputsChanged)
  Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY inputsChanged)
  Q_PROPERTY(QString role READ role WRITE setRole NOTIFY inputsChanged)

  Q_PROPERTY(QString location READ location NOTIFY changed)
  Q_PROPERTY(bool shellVisible READ shellVisible NOTIFY changed)
  Q_PROPERTY(int currentBranch READ currentBranch NOTIFY changed)
  Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
  Q_PROPERTY(QString errorLocation READ errorLocation NOTIFY changed)
  Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
  Q_PROPERTY(PageStackModel* rootPages READ rootPages CONSTANT)
  Q_PROPERTY(int branchCount READ branchCount NOTIFY branchesChanged)
  Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
  Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY changed)
  Q_PROPERTY(QVariantList destinations READ destinations NOTIFY changed)

 public:
  explicit AppRouterModel(QObject* parent = nullptr);

  QString status() const;
  void setStatus(const QString& status);
  bool signedIn() const { return signedIn_; }
  void setSignedIn(bool signedIn);
  bool onboarded() const { return onboarded_; }
  void setOnboarded(bool onboarded);
  QString role() const;
  void setRole(const QString& role);

  QString location() const { return router_->location(); }
  bool shellVisible() const { return router_->shellVisible(); }
  int currentBranch() const { return router_->currentBranch(); }
  bool showsError() const { return router_->showsError(); }
  QString errorLocation() const { return router_->errorLocation(); }
  // The page on top: {name, location, params}; empty while the error page shows.
  QVariantMap page() const;
  // The pages outside the shell, or pushed over it.
  PageStackModel* rootPages() const { return rootPages_; }
  // One page model per branch, in branch order; a role that changes the number of branches
  // brings new models.
  int branchCount() const { return static_cast<int>(branchModels_.size()); }
  Q_INVOKABLE tarnek::PageStackModel* branchStack(int index) const { return branchModels_.value(index); }
  bool canPop() const { return router_->canPop(); }
  // A page pushed over the tab shell is showing.
  bool overlayVisible() const { return router_->shellVisible() && !router_->rootStack().isEmpty(); }
  QVariantList destinations() const;

  Q_INVOKABLE void go(const QString& location) { router_->go(location); }
  Q_INVOKABLE void push(const QString& location) { router_->push(location); }
  Q_INVOKABLE void pop() { router_->pop(); }
  Q_INVOKABLE void irA(int index) { router_->irA(index); }
  Q_INVOKABLE void cerrarPantalla(const QString& fallback) { router_->cerrarPantalla(fallback); }
  // Navigates to a named route with its path parameters; false for an unknown name.
  Q_INVOKABLE bool goNamed(const QString& name, const QVariantMap& params = {});

  AppRouter& router() { return *router_; }

 signals:
  void inputsChanged();
  void changed();
  void branchesChanged();

 private:
  QVariantMap describe(const QString& location) const;
  QVector<QVariantMap> describe(const QStringList& stack) const;
  // Brings the page models to the router's stacks.
  void syncPages();

  AuthStatus status_ = AuthStatus::initial;  // the session starts restoring
  bool signedIn_ = false;
  bool onboarded_ = true;
  std::unique_ptr<AppRouter> router_;
  PageStackModel* rootPages_;
  QList<PageStackModel*> branchModels_;
};

}  // namespace tarnek
