#pragma once

#include <functional>

#include "core/platform/clipboard.h"
#include "core/platform/share_service.h"
#include "core/auth/user_role.h"
#include "features/management/presentation/providers/management_providers.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the management screens and sheets work with; the container provides it.
struct ManagementDeps {
  ManagementProviders* providers = nullptr;
  // The signed-in user's role; empty: user.
  std::function<UserRole()> role;
  // Empty: the system clipboard.
  Clipboard* clipboard = nullptr;
  // Empty: the platform's share panel, else the clipboard.
  ShareService* share = nullptr;
  // Empty: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;

  // How view models created from QML find their collaborators.
  static void install(std::function<ManagementDeps()> make);
  static ManagementDeps current();

  void snack(const QString& text, SnackBarController::Kind kind) const;
  Clipboard& clipboardOrSystem() const;
  ShareService::Outcome shareText(const QString& text) const;
};

}  // namespace tarnek
