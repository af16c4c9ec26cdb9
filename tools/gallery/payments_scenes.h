#pragma once

class QQmlContext;

namespace gallery {

// The manual payment and device pages' view models in their named states, as context
// properties (payment_*, devices_*), over sample repositories.
void installPaymentsScenes(QQmlContext* context);

}  // namespace gallery
