#pragma once
// An incremental Cassowary solver: a simplex tableau kept in solved form, to
// which constraints are added and removed one at a time and whose constants
// can be changed in place (the dual simplex restores optimality).
//
// Priorities follow Auto Layout: 1000 is required, anything below is
// optional, and a higher priority always wins: the objective is
// lexicographic, one row per priority level, so no number of weaker
// constraints outweighs a stronger one.
//
// A required constraint that cannot hold together with the required
// constraints already present is not refused: it is kept just below required
// ("broken"), and the result names the required constraints it collided with,
// so the caller can report the conflict and carry on.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace appkit::layout {

enum class Relation : int { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

inline constexpr double requiredPriority = 1000;
// Where a broken required constraint goes: above every optional priority.
inline constexpr double brokenPriority = 999.99;

// A fault of the solver itself (an invariant that failed), never bad input.
class SolverError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Solver {
 public:
  using Variable = std::uint32_t;
  using Handle = std::uint32_t;

  struct Term {
    Variable variable;
    double coefficient;
  };

  struct AddResult {
    Handle handle = 0;
    bool broken = false;                 // required, but could not hold
    std::vector<Handle> conflicting;     // the required constraints it collided with
  };

  Solver();
  ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // A new unrestricted variable; its value is 0 until a constraint moves it.
  Variable makeVariable();

  // Adds Σ terms + constant (relation) 0 at the priority (clamped to 1...1000).
  AddResult add(std::span<const Term> terms, double constant, Relation relation, double priority);
  void remove(Handle handle);
  bool contains(Handle handle) const;
  // Changes the constant of a constraint in place: the dual simplex restores
  // optimality, for required constraints too. Only when a required row can no
  // longer hold (no symbol can enter) is it taken out and put back, which
  // breaks it (the result tells). A broken one gets another try as required.
  AddResult setConstant(Handle handle, double constant);
  // Tries a broken constraint as required again; the result tells whether it
  // still breaks.
  AddResult retryBroken(Handle handle);
  // The value the variable takes when pulled towards the target more weakly
  // than by any constraint; the tableau is left as it was.
  double probe(Variable variable, double target);
  // The same for a sum of terms (the distance between two variables).
  double probe(std::span<const Term> terms, double target);
  double constantOf(Handle handle) const;
  bool isBroken(Handle handle) const;

  double value(Variable variable) const;

  std::size_t constraintCount() const { return liveConstraints_; }
  // Every symbol ever made: variables, slacks, errors (they are not reused).
  std::size_t variableCount() const;
  // The cells of the tableau's rows: how dense it is.
  std::size_t cellCount() const;

 private:
  AddResult addAt(std::span<const Term> terms, double constant, Relation relation, double priority);
  AddResult reinsertAsRequired(Handle handle, double constant);

  struct Impl;
  static std::unique_ptr<Impl>& spare();
  std::unique_ptr<Impl> impl_;
  std::size_t liveConstraints_ = 0;
};

}  // namespace appkit::layout
