#pragma once
// The path operations of the icon kit's drawings: fixed data in canvas
// units, y up, applied in order to one NSBezierPath per painted path.

#include <cstdint>
#include <span>

namespace tove::icons {

enum class PathOpKind : std::uint8_t { move, line, curve, close };

// move and line: the point in v[0], v[1]; curve: the two control points,
// then the end point.
struct PathOp {
  PathOpKind kind;
  double v[6];
};
using PathOps = std::span<const PathOp>;

// Short names for the tables.
inline constexpr PathOpKind M = PathOpKind::move;
inline constexpr PathOpKind L = PathOpKind::line;
inline constexpr PathOpKind C = PathOpKind::curve;
inline constexpr PathOpKind Z = PathOpKind::close;

}  // namespace tove::icons
