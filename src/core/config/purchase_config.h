#pragma once

namespace tarnek {

// The account page may point to the web site's pricing page to buy data.
inline constexpr bool kCanPointToWebStore = true;

}  // namespace tarnek
