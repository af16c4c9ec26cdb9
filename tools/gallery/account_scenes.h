#pragma once

class QQmlContext;

namespace gallery {

// The account pages' view models in their named states, as context properties (account_*,
// plans_*, redeem_*, usage_*), over sample repositories.
void installAccountScenes(QQmlContext* context);

}  // namespace gallery
