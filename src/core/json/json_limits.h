#pragma once

namespace tarnek::json {

// Deepest nesting of objects and arrays that json::parse accepts (the outermost value is level
// 1); a deeper text is refused whole. Far beyond any record this client reads: copying,
// comparing and dumping a value recurse once per level, so an unbounded depth would let a
// crafted text overflow the stack. Every JSON the client reads goes through json::parse.
inline constexpr int kMaxDepth = 64;

}  // namespace tarnek::json
