/*
 * Lets view models that QML creates without arguments fetch their collaborators from an installed
 * factory, with system fallbacks for the optional ones.
 */
#include "features/management/presentation/management_deps.h"

namespace tarnek {
namespace {

// A function-local static is built on first use, so the initialization order of other globals
// doesn't matter.
std::function<ManagementDeps()>& source() {
  static std::function<ManagementDeps()> make;
  return make;
}

}  // namespace

void ManagementDeps::install(std::function<ManagementDeps()> make) { source() = std::move(make); }

// Before install() this gives empty dependencies, with providers null.
ManagementDeps ManagementDeps::current() { return source() ? source()() : ManagementDeps{}; }

void ManagementDeps::snack(const QString& text, SnackBarController::Kind kind) const {
  if (showSnackBar) {
    showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

Clipboard& ManagementDeps::clipboardOrSystem() const { return clipboard ? *clipboard : Clipboard::system(); }

ShareService::Outcome ManagementDeps::shareText(const QString& text) const {
  if (share) return share->share(text);
  SystemShareService system(clipboardOrSystem());
  return system.share(text);
}

}  // namespace tarnek
