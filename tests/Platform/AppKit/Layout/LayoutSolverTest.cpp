// The solver on its own: priorities, conflicts, incremental changes.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/AppKit/Layout/LayoutSolver.h"

using appkit::layout::Relation;
using appkit::layout::Solver;
using Term = Solver::Term;

namespace {

// v (relation) constant, at a priority.
Solver::AddResult pin(Solver& s, Solver::Variable v, Relation r, double constant, double priority = 1000) {
  Term t{v, 1.0};
  return s.add({&t, 1}, -constant, r, priority);
}

}  // namespace

TEST(LayoutSolver, HigherPriorityAlwaysWins) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pulls;  // (target, priority)
    double expected;
  };
  const Case cases[] = {
      {"750 beats two 749s", {{100, 750}, {0, 749}, {0, 749}}, 100},
      {"750 beats many 250s", {{0, 250}, {0, 250}, {0, 250}, {40, 750}, {0, 250}}, 40},
      {"required beats 999", {{7, 999}, {3, 1000}}, 3},
      {"equal priorities: first added wins ties deterministically", {{10, 500}, {20, 500}}, -1},
  };
  for (const Case& c : cases) {
    Solver s;
    auto x = s.makeVariable();
    for (auto [target, priority] : c.pulls) pin(s, x, Relation::equal, target, priority);
    if (c.expected >= 0) {
      EXPECT_DOUBLE_EQ(s.value(x), c.expected) << c.name;
    } else {
      double v = s.value(x);
      EXPECT_TRUE(v >= 10 && v <= 20) << c.name << ": " << v;
    }
  }
}

TEST(LayoutSolver, InequalitiesAndChains) {
  Solver s;
  auto left = s.makeVariable();
  auto width = s.makeVariable();
  auto right = s.makeVariable();
  // right = left + width; left = 10; width >= 50; width == 0 @250 (hugging); right <= 200
  Term sum[] = {{right, 1}, {left, -1}, {width, -1}};
  s.add(sum, 0, Relation::equal, 1000);
  pin(s, left, Relation::equal, 10);
  pin(s, width, Relation::greaterThanOrEqual, 50);
  pin(s, width, Relation::equal, 0, 250);
  EXPECT_DOUBLE_EQ(s.value(width), 50);
  EXPECT_DOUBLE_EQ(s.value(right), 60);
  // A stronger pull widens it, up to a required cap.
  pin(s, right, Relation::equal, 500, 750);
  pin(s, right, Relation::lessThanOrEqual, 200);
  EXPECT_DOUBLE_EQ(s.value(right), 200);
  EXPECT_DOUBLE_EQ(s.value(width), 190);
}

TEST(LayoutSolver, RequiredConflictBreaksTheNewConstraintAndGoesOn) {
  Solver s;
  auto x = s.makeVariable();
  auto y = s.makeVariable();
  auto a = pin(s, x, Relation::equal, 10);
  Term diff[] = {{y, 1}, {x, -1}};
  auto b = s.add(diff, -5, Relation::equal, 1000);  // y = x + 5
  EXPECT_FALSE(a.broken);
  EXPECT_FALSE(b.broken);

  auto c = pin(s, y, Relation::equal, 40);  // contradicts x = 10, y = x + 5
  EXPECT_TRUE(c.broken);
  EXPECT_EQ(c.conflicting, (std::vector<Solver::Handle>{a.handle, b.handle}));
  EXPECT_DOUBLE_EQ(s.value(x), 10);
  EXPECT_DOUBLE_EQ(s.value(y), 15);

  // Inequalities go through the artificial path; its failure leaves the
  // tableau as it was.
  auto d = pin(s, y, Relation::lessThanOrEqual, 12);
  EXPECT_TRUE(d.broken);
  EXPECT_FALSE(d.conflicting.empty());
  EXPECT_DOUBLE_EQ(s.value(y), 15);
  auto z = s.makeVariable();
  pin(s, z, Relation::greaterThanOrEqual, 3);
  pin(s, z, Relation::equal, 0, 100);
  EXPECT_DOUBLE_EQ(s.value(z), 3);

  // Once the obstacle goes, the broken constraint is met as well as it can be.
  s.remove(a.handle);
  EXPECT_DOUBLE_EQ(s.value(y), 12);
}

TEST(LayoutSolver, IncrementalEditsRemovalAndConstants) {
  Solver s;
  auto width = s.makeVariable();
  auto child = s.makeVariable();
  Term t[] = {{child, 1}, {width, -1}};
  auto inset = s.add(t, 40, Relation::equal, 1000);  // child = width - 40
  pin(s, child, Relation::greaterThanOrEqual, 100);
  auto edit = pin(s, width, Relation::equal, 300, 500);

  struct Step {
    double suggested;
    double width;
    double child;
  };
  for (Step step : {Step{300, 300, 260}, Step{50, 140, 100}, Step{1000, 1000, 960}, Step{200, 200, 160}}) {
    s.setConstant(edit.handle, -step.suggested);
    EXPECT_DOUBLE_EQ(s.value(width), step.width) << step.suggested;
    EXPECT_DOUBLE_EQ(s.value(child), step.child) << step.suggested;
  }
  // A required constant change.
  s.setConstant(inset.handle, 10);
  EXPECT_DOUBLE_EQ(s.value(child), 190);
  s.remove(inset.handle);
  EXPECT_FALSE(s.contains(inset.handle));
  EXPECT_DOUBLE_EQ(s.value(width), 200);
  EXPECT_EQ(s.constraintCount(), 2u);
}

TEST(LayoutSolver, AmbiguousLayoutsSolveTheSameWayEveryTime) {
  auto run = [] {
    Solver s;
    auto a = s.makeVariable();
    auto b = s.makeVariable();
    Term sum[] = {{a, 1}, {b, 1}};
    s.add(sum, -100, Relation::equal, 1000);
    pin(s, a, Relation::greaterThanOrEqual, 10);
    pin(s, b, Relation::greaterThanOrEqual, 10);
    return std::pair(s.value(a), s.value(b));
  };
  auto first = run();
  EXPECT_DOUBLE_EQ(first.first + first.second, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run(), first);
}

// A row that names a variable directly and again through another row, so
// that the variable cancels out: it must not be solved for.
TEST(LayoutSolver, AVariableThatCancelsOutIsNoSubject) {
  Solver s;
  auto a = s.makeVariable();
  auto b = s.makeVariable();
  auto x = s.makeVariable();
  auto w = s.makeVariable();
  pin(s, x, Relation::equal, 100);
  pin(s, w, Relation::equal, 10, 500);
  Term link[] = {{b, 1}, {a, -1}};
  s.add(link, -20, Relation::equal, 1000);  // b = a + 20
  Term gap[] = {{a, 1}, {x, 1}, {b, -1}, {w, -1}};
  EXPECT_FALSE(s.add(gap, -8, Relation::greaterThanOrEqual, 1000).broken);  // a + x >= b + w + 8
  pin(s, a, Relation::equal, 5);
  EXPECT_DOUBLE_EQ(s.value(a), 5);
  EXPECT_DOUBLE_EQ(s.value(b), 25);
  EXPECT_DOUBLE_EQ(s.value(x), 100);
  EXPECT_DOUBLE_EQ(s.value(w), 10);
}

// A solver keeps the tables of the one dropped before it: nothing of that
// one's tableau may show through.
TEST(LayoutSolver, ASolverAfterAnotherStartsEmpty) {
  {
    Solver s;
    auto x = s.makeVariable();
    auto y = s.makeVariable();
    Term diff[] = {{y, 1}, {x, -1}};
    s.add(diff, -5, Relation::equal, 1000);
    pin(s, x, Relation::equal, 10, 500);
    EXPECT_DOUBLE_EQ(s.value(y), 15);
  }
  Solver t;
  EXPECT_EQ(t.variableCount(), 0u);
  auto z = t.makeVariable();
  EXPECT_EQ(z, 0u);
  auto floor = pin(t, z, Relation::greaterThanOrEqual, 3);
  EXPECT_EQ(floor.handle, 0u);
  pin(t, z, Relation::equal, 0, 100);
  EXPECT_DOUBLE_EQ(t.value(z), 3);
  EXPECT_EQ(t.constraintCount(), 2u);
}
