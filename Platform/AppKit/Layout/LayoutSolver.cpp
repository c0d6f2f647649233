#include "Platform/AppKit/Layout/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

// The tableau is kept in a nested solved form: every basic symbol has a row,
// and a row may name other basic symbols as long as no row depends on itself.
// A fully solved tableau (rows over parametric symbols only) turns a chain of
// n constraints into n rows of up to n cells each (every view in a column
// depends on every link above it); kept nested, each link stays a row of a
// few cells, and what the simplex needs of the full rows is computed when it
// needs it:
//   - the value of every symbol is kept up to date along what depends on a
//     change (its closure);
//   - a column (how much each basic symbol moves with a parametric one) is a
//     walk over the closure;
//   - a row expanded down to parametric symbols is a walk over the symbols it
//     depends on, skipping the fixed ones: symbols only required equalities
//     place, which nothing the simplex moves can change.
// The objective rows stay expanded over parametric symbols, as in the usual
// solved form.

namespace appkit::layout {

namespace {

constexpr double epsilon = 1.0e-8;
bool nearZero(double value) { return std::fabs(value) < epsilon; }

enum class Kind : std::uint8_t { external, slack, error, dummy };
using Symbol = std::uint32_t;
constexpr Symbol noSymbol = std::numeric_limits<Symbol>::max();

struct Cell {
  Symbol symbol;
  double coefficient;
};

std::vector<Cell>& mergeBuffer() {
  thread_local std::vector<Cell> merged;
  return merged;
}

// constant + Σ coefficient·symbol, cells sorted by symbol so that every walk
// over it (and so every pivot choice) is deterministic.
struct Row {
  std::vector<Cell> cells;
  double constant = 0;

  std::vector<Cell>::iterator find(Symbol s) {
    return std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Symbol v) { return c.symbol < v; });
  }
  std::vector<Cell>::const_iterator find(Symbol s) const {
    return std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Symbol v) { return c.symbol < v; });
  }
  bool holds(Symbol s) const {
    auto it = find(s);
    return it != cells.end() && it->symbol == s;
  }
  double coefficientFor(Symbol s) const {
    auto it = find(s);
    return (it != cells.end() && it->symbol == s) ? it->coefficient : 0.0;
  }
  void insert(Symbol s, double coefficient) {
    auto it = find(s);
    if (it != cells.end() && it->symbol == s) {
      it->coefficient += coefficient;
      if (nearZero(it->coefficient)) cells.erase(it);
    } else if (!nearZero(coefficient)) {
      cells.insert(it, Cell{s, coefficient});
    }
  }
  // this += other · coefficient, merged through a buffer kept between calls.
  void insertRow(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    std::vector<Cell>& merged = mergeBuffer();
    merged.clear();
    merged.reserve(cells.size() + other.cells.size());
    auto a = cells.begin();
    auto b = other.cells.begin();
    while (a != cells.end() || b != other.cells.end()) {
      if (b == other.cells.end() || (a != cells.end() && a->symbol < b->symbol)) {
        merged.push_back(*a++);
      } else if (a == cells.end() || b->symbol < a->symbol) {
        double c = b->coefficient * coefficient;
        if (!nearZero(c)) merged.push_back(Cell{b->symbol, c});
        ++b;
      } else {
        double c = a->coefficient + b->coefficient * coefficient;
        if (!nearZero(c)) merged.push_back(Cell{a->symbol, c});
        ++a;
        ++b;
      }
    }
    cells.assign(merged.begin(), merged.end());
  }
  void remove(Symbol s) {
    auto it = find(s);
    if (it != cells.end() && it->symbol == s) cells.erase(it);
  }
  void scale(double factor) {
    constant *= factor;
    for (Cell& c : cells) c.coefficient *= factor;
  }
  // 0 = row  →  s = row' (s removed from the cells).
  void solveFor(Symbol s) {
    double factor = -1.0 / coefficientFor(s);
    remove(s);
    scale(factor);
  }
  // lhs = row  →  rhs = row'.
  void solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
  }
  bool substitute(Symbol s, const Row& row) {
    auto it = find(s);
    if (it == cells.end() || it->symbol != s) return false;
    double c = it->coefficient;
    cells.erase(it);
    insertRow(row, c);
    return true;
  }
};

// Sums of rows in a dense array, read back as a sorted row.
class Accumulator {
 public:
  void add(Symbol s, double c) {
    if (s >= sums_.size()) {
      sums_.resize(s + 1, 0.0);
      used_.resize(s + 1, 0);
    }
    if (!used_[s]) {
      used_[s] = 1;
      touched_.push_back(s);
    }
    sums_[s] += c;
  }
  double get(Symbol s) const { return s < sums_.size() && used_[s] ? sums_[s] : 0.0; }
  void zero(Symbol s) {
    if (s < sums_.size()) sums_[s] = 0.0;
  }
  Row take(double constant) {
    // Most of a long expansion cancels out: only what is left is sorted.
    Row row;
    row.constant = constant;
    for (Symbol s : touched_) {
      if (!nearZero(sums_[s])) row.cells.push_back(Cell{s, sums_[s]});
      sums_[s] = 0.0;
      used_[s] = 0;
    }
    touched_.clear();
    std::sort(row.cells.begin(), row.cells.end(), [](const Cell& a, const Cell& b) { return a.symbol < b.symbol; });
    return row;
  }
  // Drops a sum left half taken (by a walk a failure cut short).
  void clear() {
    for (Symbol s : touched_) {
      sums_[s] = 0.0;
      used_[s] = 0;
    }
    touched_.clear();
  }

 private:
  std::vector<double> sums_;
  std::vector<std::uint8_t> used_;
  std::vector<Symbol> touched_;
};

// An objective row over parametric symbols, dense by symbol: long rows (one
// cell per optional constraint of a level) change a cell at a time.
struct Objective {
  std::vector<double> coefficients;
  std::vector<Symbol> support;  // every symbol with a coefficient, some more than once or stale
  std::size_t supportLimit = 64;

  double get(Symbol s) const { return s < coefficients.size() ? coefficients[s] : 0.0; }
  void add(Symbol s, double c) {
    if (nearZero(c)) return;
    if (s >= coefficients.size()) coefficients.resize(std::max<std::size_t>(s + 1, 2 * coefficients.size()), 0.0);
    double& v = coefficients[s];
    if (v == 0.0) support.push_back(s);
    v += c;
    if (nearZero(v)) v = 0.0;
    if (support.size() > supportLimit) compact();
  }
  void addRow(const Row& row, double factor) {
    for (const Cell& c : row.cells) add(c.symbol, c.coefficient * factor);
  }
  void remove(Symbol s) {
    if (s < coefficients.size()) coefficients[s] = 0.0;
  }
  // Back to the zero row, keeping the storage (every non-zero coefficient
  // has its symbol in the support).
  void clear() {
    for (Symbol s : support) coefficients[s] = 0.0;
    support.clear();
    supportLimit = 64;
  }
  void compact() {
    std::sort(support.begin(), support.end());
    support.erase(std::unique(support.begin(), support.end()), support.end());
    std::erase_if(support, [&](Symbol s) { return coefficients[s] == 0.0; });
    supportLimit = 2 * support.size() + 64;
  }
};

struct Record {
  bool alive = false;
  bool required = false;  // still held as required (not broken)
  Relation relation = Relation::equal;
  double priority = 0;    // effective level
  double constant = 0;
  double markerSign = 1;  // the marker's coefficient in the row as first built
  Symbol marker = noSymbol;
  Symbol other = noSymbol;
  std::vector<Solver::Term> terms;
};

struct Level {
  double priority;
  Objective objective;
};

}  // namespace

struct Solver::Impl {
  std::vector<Kind> kinds;
  std::vector<std::uint8_t> basic;
  std::vector<Row> rows;             // per symbol: its row while basic
  std::vector<double> values;        // per symbol: its value in the current solution
  // Per basic symbol: only dummies lie below it, so no pivot moves it.
  std::vector<std::uint8_t> fixed;
  // Per symbol: the basic symbols whose rows may hold it (stale entries and
  // repeats are checked and compacted away).
  std::vector<std::vector<Symbol>> users;
  std::vector<std::uint32_t> usersLimit;
  std::vector<Handle> owner;               // per symbol: constraint of a marker or error
  std::vector<double> errorPriority;       // per error symbol: its level while it counts, or 0
  std::vector<Record> records;
  std::vector<Handle> freeHandles;
  std::vector<Level> levels;  // by priority, highest first
  std::vector<Symbol> infeasible;
  Symbol failed = noSymbol;   // the row the dual simplex could not repair
  std::size_t basicCount = 0;

  // The closure of the last walk: the symbol first, then every basic symbol
  // that depends on it, each after the symbols of its row.
  std::vector<Symbol> closure;
  std::vector<std::uint64_t> stamp;
  std::vector<std::uint32_t> position;
  std::vector<double> derivative;
  std::uint64_t walk = 0;
  // Marks of expansions and compactions.
  std::vector<std::uint64_t> seen;
  std::uint64_t seenWalk = 0;
  std::vector<double> weight;
  std::vector<std::pair<Symbol, std::uint32_t>> stack;
  std::vector<Symbol> order;
  Accumulator sums;

  Objective* artificial = nullptr;
  // The objective of an addition through an artificial variable, kept
  // between additions: a fresh one would be as long as the symbol table.
  Objective artificialRow;
  bool needsOptimize = false;
  std::vector<std::pair<Symbol, Symbol>>* pivotLog = nullptr;

  // Empties the tableau but keeps the tables' storage for the next solver.
  void clear() {
    for (auto* table : {&basic, &fixed}) table->clear();
    kinds.clear();
    rows.clear();
    values.clear();
    users.clear();
    usersLimit.clear();
    owner.clear();
    errorPriority.clear();
    records.clear();
    freeHandles.clear();
    levels.clear();
    infeasible.clear();
    failed = noSymbol;
    basicCount = 0;
    closure.clear();
    stamp.clear();
    position.clear();
    derivative.clear();
    walk = 0;
    seen.clear();
    seenWalk = 0;
    weight.clear();
    stack.clear();
    order.clear();
    sums.clear();
    artificial = nullptr;
    artificialRow.clear();
    needsOptimize = false;
    pivotLog = nullptr;
  }

  Symbol newSymbol(Kind kind, Handle handle = noSymbol) {
    kinds.push_back(kind);
    basic.push_back(0);
    rows.emplace_back();
    values.push_back(0);
    fixed.push_back(0);
    users.emplace_back();
    usersLimit.push_back(16);
    owner.push_back(handle);
    errorPriority.push_back(0);
    stamp.push_back(0);
    position.push_back(0);
    derivative.push_back(0);
    seen.push_back(0);
    weight.push_back(0);
    return static_cast<Symbol>(kinds.size() - 1);
  }

  bool isBasic(Symbol s) const { return basic[s] != 0; }
  bool pivotable(Symbol s) const { return kinds[s] == Kind::slack || kinds[s] == Kind::error; }
  // A parametric symbol the simplex may move.
  bool movable(Symbol s) const { return !basic[s] && kinds[s] != Kind::dummy; }
  bool fixedInRow(Symbol s) const { return basic[s] ? fixed[s] != 0 : kinds[s] == Kind::dummy; }
  bool fixedRow(const Row& row) const {
    return std::all_of(row.cells.begin(), row.cells.end(), [&](const Cell& c) { return fixedInRow(c.symbol); });
  }
  double evaluate(const Row& row) const {
    double v = row.constant;
    for (const Cell& c : row.cells) v += c.coefficient * values[c.symbol];
    return v;
  }
  bool holds(Symbol user, Symbol s) const { return basic[user] && rows[user].holds(s); }

  // --- Who uses what

  void addUsers(Symbol user, const Row& row) {
    for (const Cell& c : row.cells) {
      auto& list = users[c.symbol];
      list.push_back(user);
      if (list.size() > usersLimit[c.symbol]) compactUsers(c.symbol);
    }
  }
  void compactUsers(Symbol s) {
    ++seenWalk;
    auto& list = users[s];
    std::size_t kept = 0;
    for (Symbol u : list) {
      if (seen[u] == seenWalk || !holds(u, s)) continue;
      seen[u] = seenWalk;
      list[kept++] = u;
    }
    list.resize(kept);
    usersLimit[s] = static_cast<std::uint32_t>(2 * kept + 16);
  }
  // The basic symbols whose rows hold s, each once.
  std::vector<Symbol> directUsers(Symbol s) {
    compactUsers(s);
    return users[s];
  }

  // Fills the closure of s (see above) and each member's place in it.
  void walkClosure(Symbol s) {
    ++walk;
    order.clear();
    stack.clear();
    stamp[s] = walk;
    stack.emplace_back(s, 0);
    while (!stack.empty()) {
      auto [node, next] = stack.back();
      const auto& list = users[node];
      if (next < list.size()) {
        ++stack.back().second;
        Symbol u = list[next];
        if (stamp[u] != walk && holds(u, node)) {
          stamp[u] = walk;
          stack.emplace_back(u, 0);
        }
      } else {
        order.push_back(node);
        stack.pop_back();
      }
    }
    closure.assign(order.rbegin(), order.rend());
    for (std::size_t i = 0; i < closure.size(); ++i) position[closure[i]] = static_cast<std::uint32_t>(i);
  }
  bool inClosure(Symbol s) const { return stamp[s] == walk; }
  // How much each member of the closure moves with its first symbol.
  void derive() {
    derivative[closure[0]] = 1.0;
    for (std::size_t i = 1; i < closure.size(); ++i) {
      double d = 0;
      for (const Cell& c : rows[closure[i]].cells) {
        if (inClosure(c.symbol)) d += c.coefficient * derivative[c.symbol];
      }
      derivative[closure[i]] = d;
    }
  }
  // Values of the closure's members from `from` on, noting rows that went
  // below zero.
  void reevaluate(std::size_t from) {
    for (std::size_t i = from; i < closure.size(); ++i) {
      Symbol u = closure[i];
      if (!basic[u]) continue;
      values[u] = evaluate(rows[u]);
      if (pivotable(u) && values[u] < -epsilon) infeasible.push_back(u);
    }
  }

  // The row expanded down to parametric symbols: movable ones only, unless
  // `everything` (then fixed rows are followed and dummies kept too). The
  // constant is left out.
  Row expand(const Row& row, bool everything = false) {
    auto follow = [&](Symbol s) { return basic[s] && (everything || !fixed[s]); };
    auto keep = [&](Symbol s) { return !basic[s] && (everything || kinds[s] != Kind::dummy); };
    ++seenWalk;
    order.clear();
    // Depth first over the rows below, each finished after those it names.
    for (const Cell& top : row.cells) {
      if (!follow(top.symbol) || seen[top.symbol] == seenWalk) continue;
      seen[top.symbol] = seenWalk;
      weight[top.symbol] = 0;
      stack.clear();
      stack.emplace_back(top.symbol, 0);
      while (!stack.empty()) {
        auto [node, next] = stack.back();
        const Row& r = rows[node];
        if (next < r.cells.size()) {
          ++stack.back().second;
          Symbol s = r.cells[next].symbol;
          if (follow(s) && seen[s] != seenWalk) {
            seen[s] = seenWalk;
            weight[s] = 0;
            stack.emplace_back(s, 0);
          }
        } else {
          order.push_back(node);
          stack.pop_back();
        }
      }
    }
    for (const Cell& c : row.cells) {
      if (follow(c.symbol)) {
        weight[c.symbol] += c.coefficient;
      } else if (keep(c.symbol)) {
        sums.add(c.symbol, c.coefficient);
      }
    }
    // Users before the rows they name: each weight is complete when pushed down.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      double k = weight[*it];
      if (k == 0.0) continue;
      for (const Cell& c : rows[*it].cells) {
        if (follow(c.symbol)) {
          weight[c.symbol] += k * c.coefficient;
        } else if (keep(c.symbol)) {
          sums.add(c.symbol, k * c.coefficient);
        }
      }
    }
    return sums.take(0);
  }

  // The row with every symbol of the closure in it expanded, down to (and
  // except) the closure's first symbol; only members before `limit` can be
  // in it.
  Row expandTowards(const Row& row, std::size_t limit) {
    double constant = row.constant;
    for (const Cell& c : row.cells) sums.add(c.symbol, c.coefficient);
    for (std::size_t i = limit; i-- > 1;) {
      Symbol u = closure[i];
      double k = sums.get(u);
      if (k == 0.0) continue;
      sums.zero(u);
      constant += k * rows[u].constant;
      for (const Cell& c : rows[u].cells) sums.add(c.symbol, k * c.coefficient);
    }
    return sums.take(constant);
  }

  // --- Fixed flags

  // The symbol's part in its users' flags changed: refreshes them.
  void fixedChanged(Symbol s) {
    std::vector<Symbol> work{s};
    while (!work.empty()) {
      Symbol x = work.back();
      work.pop_back();
      for (Symbol u : directUsers(x)) {
        std::uint8_t f = fixedRow(rows[u]) ? 1 : 0;
        if (f != fixed[u]) {
          fixed[u] = f;
          work.push_back(u);
        }
      }
    }
  }

  // --- Rows

  Level& level(double priority) {
    auto it = std::lower_bound(levels.begin(), levels.end(), priority,
                               [](const Level& l, double p) { return l.priority > p; });
    if (it == levels.end() || it->priority != priority) it = levels.insert(it, Level{priority, {}});
    return *it;
  }
  Level* findLevel(double priority) {
    for (Level& l : levels) {
      if (l.priority == priority) return &l;
    }
    return nullptr;
  }

  Row takeRow(Symbol s) {
    Row row = std::move(rows[s]);
    rows[s] = Row{};
    basic[s] = 0;
    fixed[s] = 0;
    values[s] = 0;
    --basicCount;
    return row;
  }

  // The objective rows that hold s (parametric until now) get its row,
  // expanded, in its place.
  void expandInObjectives(Symbol s) {
    std::vector<std::pair<Objective*, double>> holding;
    for (Level& l : levels) {
      if (double a = l.objective.get(s); a != 0.0) holding.emplace_back(&l.objective, a);
    }
    if (artificial) {
      if (double a = artificial->get(s); a != 0.0) holding.emplace_back(artificial, a);
    }
    if (holding.empty()) return;
    Row expanded = expand(rows[s]);
    for (auto [objective, a] : holding) {
      objective->remove(s);
      objective->addRow(expanded, a);
    }
  }

  // Makes a parametric symbol basic with the row, which must not depend on it.
  void setRow(Symbol subject, Row row) {
    bool wasFixed = fixedInRow(subject);
    rows[subject] = std::move(row);
    basic[subject] = 1;
    ++basicCount;
    addUsers(subject, rows[subject]);
    fixed[subject] = fixedRow(rows[subject]) ? 1 : 0;
    walkClosure(subject);
    reevaluate(0);
    if ((fixed[subject] != 0) != wasFixed) fixedChanged(subject);
    expandInObjectives(subject);
  }

  // Takes a basic symbol's row out of the tableau; the rows that named it
  // get the row in its place (their values stay).
  void dropRow(Symbol s) {
    Row row = takeRow(s);
    for (Symbol u : directUsers(s)) {
      rows[u].substitute(s, row);
      addUsers(u, row);
    }
    users[s].clear();
  }

  // The leaving symbol becomes parametric and the entering one basic. The
  // closure must be the entering symbol's.
  void pivot(Symbol leaving, Symbol entering) {
    // What the objective rows hold of the entering symbol: its cells, or for a
    // dummy (never in them) what the error symbols above it hold.
    std::vector<double> alpha(levels.size(), 0.0);
    double artificialAlpha = 0;
    if (kinds[entering] == Kind::dummy) {
      derive();
      for (std::size_t i = 1; i < closure.size(); ++i) {
        Symbol u = closure[i];
        if (errorPriority[u] == 0 || nearZero(derivative[u])) continue;
        for (std::size_t l = 0; l < levels.size(); ++l) {
          if (levels[l].priority == errorPriority[u]) alpha[l] += derivative[u];
        }
      }
    } else {
      for (std::size_t l = 0; l < levels.size(); ++l) alpha[l] = levels[l].objective.get(entering);
      if (artificial) artificialAlpha = artificial->get(entering);
    }

    Row row = expandTowards(rows[leaving], position[leaving]);
    if (nearZero(row.coefficientFor(entering))) throw SolverError("layout solver: a pivot on a zero coefficient");
    bool leavingWasFixed = fixed[leaving] != 0;
    takeRow(leaving);
    row.solveFor(leaving, entering);
    bool enteringWasFixed = fixedInRow(entering);
    rows[entering] = std::move(row);
    basic[entering] = 1;
    ++basicCount;
    addUsers(entering, rows[entering]);
    fixed[entering] = fixedRow(rows[entering]) ? 1 : 0;
    values[entering] = evaluate(rows[entering]);
    if (pivotable(entering) && values[entering] < -epsilon) infeasible.push_back(entering);
    reevaluate(1);
    if ((fixed[entering] != 0) != enteringWasFixed) fixedChanged(entering);
    if ((kinds[leaving] == Kind::dummy) != leavingWasFixed) fixedChanged(leaving);

    bool any = artificialAlpha != 0.0;
    for (double a : alpha) any = any || a != 0.0;
    if (any) {
      Row expanded = expand(rows[entering]);
      for (std::size_t l = 0; l < levels.size(); ++l) {
        if (alpha[l] == 0.0) continue;
        levels[l].objective.remove(entering);
        levels[l].objective.addRow(expanded, alpha[l]);
      }
      if (artificialAlpha != 0.0) {
        artificial->remove(entering);
        artificial->addRow(expanded, artificialAlpha);
      }
    }
    if (pivotLog) pivotLog->emplace_back(leaving, entering);
  }

  // A symbol whose lexicographic reduced cost is negative: negative at some
  // level and zero at every stronger one; the lowest such at the strongest
  // level that has one.
  Symbol enteringSymbol(const std::vector<Objective*>& objective) const {
    for (std::size_t i = 0; i < objective.size(); ++i) {
      Symbol best = noSymbol;
      for (Symbol s : objective[i]->support) {
        if (s >= best || objective[i]->get(s) >= -epsilon || !movable(s)) continue;
        bool strongerZero = true;
        for (std::size_t j = 0; j < i && strongerZero; ++j) strongerZero = nearZero(objective[j]->get(s));
        if (strongerZero) best = s;
      }
      if (best != noSymbol) return best;
    }
    return noSymbol;
  }

  // A bound on the pivots of one optimisation: the simplex with this pivot
  // rule does not cycle on sound input, so reaching it means a fault.
  std::size_t pivotLimit() const { return 64 * (basicCount + kinds.size()) + 4096; }

  void optimize(const std::vector<Objective*>& objective) {
    for (std::size_t pivots = 0;; ++pivots) {
      if (pivots > pivotLimit()) throw SolverError("layout solver: the optimisation does not converge");
      Symbol entering = enteringSymbol(objective);
      if (entering == noSymbol) return;
      walkClosure(entering);
      derive();
      Symbol leaving = noSymbol;
      double best = std::numeric_limits<double>::max();
      for (std::size_t i = 1; i < closure.size(); ++i) {
        Symbol b = closure[i];
        if (kinds[b] == Kind::external) continue;
        double c = derivative[b];
        if (c < -epsilon) {
          double ratio = -values[b] / c;
          if (ratio < best - epsilon || (ratio < best + epsilon && b < leaving)) {
            best = ratio;
            leaving = b;
          }
        }
      }
      if (leaving == noSymbol) throw SolverError("layout solver: the objective is unbounded");
      pivot(leaving, entering);
    }
  }

  std::vector<Objective*> objectiveRows() {
    std::vector<Objective*> objective;
    objective.reserve(levels.size());
    for (Level& l : levels) objective.push_back(&l.objective);
    return objective;
  }

  // False when an infeasible row has no symbol that can enter: the
  // constraints cannot all hold (`failed` names the row; the tableau stays
  // consistent).
  bool dualOptimize() {
    std::vector<Objective*> objective = objectiveRows();
    std::size_t pivots = 0;
    while (!infeasible.empty()) {
      if (++pivots > pivotLimit()) throw SolverError("layout solver: the dual optimisation does not converge");
      Symbol leaving = infeasible.back();
      infeasible.pop_back();
      if (!basic[leaving] || values[leaving] >= -epsilon) continue;
      Row row = expand(rows[leaving]);
      Symbol entering = noSymbol;
      std::vector<double> best;
      std::vector<double> ratio(objective.size());
      for (const Cell& c : row.cells) {
        if (c.coefficient <= epsilon) continue;
        for (std::size_t i = 0; i < objective.size(); ++i) ratio[i] = objective[i]->get(c.symbol) / c.coefficient;
        bool better = entering == noSymbol;
        for (std::size_t i = 0; !better && i < objective.size(); ++i) {
          if (ratio[i] < best[i] - epsilon) better = true;
          else if (ratio[i] > best[i] + epsilon) break;
        }
        if (better) {
          entering = c.symbol;
          best = ratio;
        }
      }
      if (entering == noSymbol) {
        failed = leaving;
        infeasible.clear();
        return false;
      }
      walkClosure(entering);
      pivot(leaving, entering);
    }
    return true;
  }

  // Notes every restricted row below zero (after changes that were not
  // followed along closures).
  void noteInfeasibleRows() {
    for (Symbol s = 0; s < kinds.size(); ++s) {
      if (basic[s] && pivotable(s) && values[s] < -epsilon) infeasible.push_back(s);
    }
  }

  // Moves the constraint's constant by shifting its marker: every row is
  // expressed with the marker replaced by marker + shift.
  void shiftMarker(const Record& rec, double shift) {
    Symbol m = rec.marker;
    for (Symbol u : directUsers(m)) rows[u].constant += rows[u].coefficientFor(m) * shift;
    if (basic[m]) {
      // Its users hold it with the opposite shift: only its own value moves.
      rows[m].constant -= shift;
      values[m] = evaluate(rows[m]);
      if (pivotable(m) && values[m] < -epsilon) infeasible.push_back(m);
      return;
    }
    walkClosure(m);
    reevaluate(1);
  }

  Row buildRow(Handle handle, Record& rec) {
    Row row;
    row.constant = rec.constant;
    for (const Term& t : rec.terms) {
      if (!nearZero(t.coefficient)) row.insert(t.variable, t.coefficient);
    }
    bool required = rec.required;
    auto countError = [&](Symbol s) {
      level(rec.priority).objective.add(s, 1.0);
      errorPriority[s] = rec.priority;
    };
    if (rec.relation != Relation::equal) {
      double sign = rec.relation == Relation::lessThanOrEqual ? 1.0 : -1.0;
      rec.marker = newSymbol(Kind::slack, handle);
      rec.markerSign = sign;
      row.insert(rec.marker, sign);
      if (!required) {
        rec.other = newSymbol(Kind::error, handle);
        row.insert(rec.other, -sign);
        countError(rec.other);
      }
    } else if (required) {
      rec.marker = newSymbol(Kind::dummy, handle);
      rec.markerSign = 1.0;
      row.insert(rec.marker, 1.0);
    } else {
      rec.marker = newSymbol(Kind::error, handle);
      rec.other = newSymbol(Kind::error, handle);
      rec.markerSign = -1.0;
      row.insert(rec.marker, -1.0);
      row.insert(rec.other, 1.0);
      countError(rec.marker);
      countError(rec.other);
    }
    if (evaluate(row) < 0.0) row.scale(-1.0);
    return row;
  }

  // Of the row's parametric variables, the one held by the fewest rows:
  // solving for it touches the least of the tableau. Ties go to the
  // constraint's own order of terms.
  Symbol externalSubject(const Row& row, const Record& rec) const {
    Symbol best = noSymbol;
    std::size_t bestCost = std::numeric_limits<std::size_t>::max();
    auto consider = [&](Symbol s) {
      if (kinds[s] != Kind::external || basic[s] || users[s].size() >= bestCost) return;
      best = s;
      bestCost = users[s].size();
    };
    for (const Term& t : rec.terms) {
      if (row.coefficientFor(t.variable) != 0.0) consider(t.variable);
    }
    for (const Cell& c : row.cells) consider(c.symbol);
    return best;
  }

  void collectConflicts(const Row& row, Handle self, std::vector<Handle>& out) const {
    for (const Cell& c : row.cells) {
      Handle h = owner[c.symbol];
      if (h == noSymbol || h == self || !records[h].required) continue;
      if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    }
    std::sort(out.begin(), out.end());
  }

  // Adds through an artificial variable; on failure the tableau is put back
  // as it was and the conflicting constraints are returned. `movables` is
  // the row expanded.
  bool addWithArtificial(Row row, const Row& movables, Handle self, std::vector<Handle>& conflicts) {
    Symbol art = newSymbol(Kind::slack);
    setRow(art, std::move(row));
    artificialRow.clear();
    artificialRow.addRow(movables, 1.0);
    std::vector<std::pair<Symbol, Symbol>> log;
    artificial = &artificialRow;
    pivotLog = &log;
    try {
      optimize({&artificialRow});
    } catch (...) {
      artificial = nullptr;
      pivotLog = nullptr;
      throw;
    }
    pivotLog = nullptr;
    artificial = nullptr;
    bool success = !basic[art] || nearZero(values[art]);
    Symbol entering = noSymbol;
    if (success && basic[art]) {
      for (const Cell& c : expand(rows[art]).cells) {
        if (pivotable(c.symbol)) {
          entering = c.symbol;
          break;
        }
      }
      // Nothing can take its place: the row still ties it to other
      // constraints (success only if it is empty).
      if (entering == noSymbol) success = expand(rows[art], true).cells.empty();
    }
    if (!success) {
      collectConflicts(expand(rows[art], true), self, conflicts);
      for (auto it = log.rbegin(); it != log.rend(); ++it) {
        walkClosure(it->first);
        pivot(it->second, it->first);
      }
      if (basic[art]) dropRow(art);
      infeasible.clear();
      return false;
    }
    if (basic[art]) {
      if (entering != noSymbol) {
        walkClosure(entering);
        pivot(art, entering);
      } else {
        dropRow(art);
      }
    }
    // At zero and parametric: it leaves every row it is in.
    for (Symbol u : directUsers(art)) {
      rows[u].remove(art);
      std::uint8_t f = fixedRow(rows[u]) ? 1 : 0;
      if (f != fixed[u]) {
        fixed[u] = f;
        fixedChanged(u);
      }
    }
    users[art].clear();
    for (Level& l : levels) l.objective.remove(art);
    return true;
  }

  // Takes the constraint's error terms out of the objective.
  void removeErrorEffects(const Record& rec) {
    if (rec.required) return;
    for (Symbol s : {rec.marker, rec.other}) {
      if (s == noSymbol || kinds[s] != Kind::error || errorPriority[s] == 0) continue;
      Objective& objective = level(errorPriority[s]).objective;
      if (basic[s]) {
        objective.addRow(expand(rows[s]), -1.0);
      } else {
        objective.add(s, -1.0);
      }
      errorPriority[s] = 0;
    }
  }

  // The row to pivot the marker into, by the usual rules: a restricted row
  // the marker drives down first, then one it drives up, then a variable's.
  // Leaves the marker's closure walked.
  Symbol markerLeavingRow(Symbol marker) {
    walkClosure(marker);
    derive();
    double r1 = std::numeric_limits<double>::max();
    double r2 = r1;
    Symbol first = noSymbol, second = noSymbol, third = noSymbol;
    for (std::size_t i = 1; i < closure.size(); ++i) {
      Symbol b = closure[i];
      double c = derivative[b];
      if (nearZero(c)) continue;
      if (kinds[b] == Kind::external) {
        if (third == noSymbol || b < third) third = b;
      } else if (c < 0.0) {
        double r = -values[b] / c;
        if (r < r1 || (r == r1 && b < first)) {
          r1 = r;
          first = b;
        }
      } else {
        double r = values[b] / c;
        if (r < r2 || (r == r2 && b < second)) {
          r2 = r;
          second = b;
        }
      }
    }
    if (first != noSymbol) return first;
    if (second != noSymbol) return second;
    return third;
  }

  // Puts the record's row into the tableau; false (and the conflicts) when a
  // required row cannot hold.
  bool insertRecord(Handle handle, Record& rec, std::vector<Handle>& conflicts) {
    Row row = buildRow(handle, rec);
    // A variable named in the row, unless it cancels out through rows that
    // depend on it (then it is no subject at all).
    Symbol subject = externalSubject(row, rec);
    if (subject != noSymbol) {
      walkClosure(subject);
      if (closure.size() > 1) {
        Row expanded = expandTowards(row, closure.size());
        if (nearZero(expanded.coefficientFor(subject))) {
          subject = noSymbol;
        } else {
          row = std::move(expanded);
        }
      }
    }
    Row movables;
    if (subject == noSymbol) {
      // A variable the row depends on through others, still parametric.
      movables = expand(row);
      std::size_t bestCost = std::numeric_limits<std::size_t>::max();
      for (const Cell& c : movables.cells) {
        if (kinds[c.symbol] == Kind::external && users[c.symbol].size() < bestCost) {
          subject = c.symbol;
          bestCost = users[c.symbol].size();
        }
      }
      if (subject != noSymbol) {
        // No row it names may depend on the subject.
        walkClosure(subject);
        if (closure.size() > 1) row = expandTowards(row, closure.size());
      }
    }
    if (subject != noSymbol) {
      // Taken above.
    } else if (pivotable(rec.marker) && row.coefficientFor(rec.marker) < 0.0) {
      subject = rec.marker;
    } else if (rec.other != noSymbol && pivotable(rec.other) && row.coefficientFor(rec.other) < 0.0) {
      subject = rec.other;
    } else if (movables.cells.empty()) {
      // Only required equalities below it: it holds already or never.
      if (!nearZero(evaluate(row))) {
        collectConflicts(expand(row, true), handle, conflicts);
        return false;
      }
      subject = rec.marker;
    }
    if (subject == noSymbol) {
      if (!addWithArtificial(std::move(row), movables, handle, conflicts)) return false;
    } else {
      row.solveFor(subject);
      setRow(subject, std::move(row));
      // A variable that was parametric moved the rows that named it.
      if (!infeasible.empty() && !dualOptimize()) {
        collectConflicts(expand(rows[failed], true), handle, conflicts);
        extractRecord(rec);
        noteInfeasibleRows();
        if (!dualOptimize()) throw SolverError("layout solver: a failed addition could not be undone");
        return false;
      }
    }
    needsOptimize = true;
    return true;
  }

  // A required row that cannot hold goes in just below required.
  void insertBroken(Handle handle) {
    Record& rec = records[handle];
    rec.required = false;
    rec.priority = brokenPriority;
    rec.other = noSymbol;
    std::vector<Handle> unused;
    if (!insertRecord(handle, rec, unused)) throw SolverError("layout solver: an optional constraint could not be added");
  }

  void extractRecord(Record& rec) {
    removeErrorEffects(rec);
    if (basic[rec.marker]) {
      dropRow(rec.marker);
    } else if (Symbol leaving = markerLeavingRow(rec.marker); leaving != noSymbol) {
      pivot(leaving, rec.marker);
      dropRow(rec.marker);
    }
    needsOptimize = true;
  }

  // Adding and removing keep the tableau feasible; the objective is
  // minimised once before anyone reads a value or shifts a constant, not
  // after every change (which costs many pivots while a tree is built).
  void optimizeIfNeeded() {
    if (!needsOptimize) return;
    needsOptimize = false;
    optimize(objectiveRows());
  }
};

// Engines are built and dropped often (a window's first layout, islands, a
// fresh start after a failure). The tables of the largest one dropped on
// this thread are kept for the next: building a large tableau in fresh
// memory costs more in page faults than the solving itself.
std::unique_ptr<Solver::Impl>& Solver::spare() {
  thread_local std::unique_ptr<Impl> kept;
  return kept;
}

Solver::Solver() : impl_(spare() ? std::move(spare()) : std::make_unique<Impl>()) {}

namespace {
// The thread that loads the library (the main thread) gets its buffer and
// spare tables now, while it is the only thread. A thread-local with a
// destructor registers it with the C library at its first use, and that
// takes the dynamic loader's lock: made during the first layout, the main
// thread waited there while another thread loaded modules.
[[maybe_unused]] const bool loadingThreadReady = [] {
  mergeBuffer();
  Solver{};
  return true;
}();
}  // namespace

Solver::~Solver() {
  // A bound on what is kept (about 16 MB of tables).
  constexpr std::size_t keptSymbolsAtMost = std::size_t{1} << 17;
  if (!impl_ || impl_->kinds.capacity() > keptSymbolsAtMost) return;
  impl_->clear();
  auto& kept = spare();
  if (!kept || kept->kinds.capacity() < impl_->kinds.capacity()) kept = std::move(impl_);
}


Solver::Variable Solver::makeVariable() { return impl_->newSymbol(Kind::external); }

Solver::AddResult Solver::add(std::span<const Term> terms, double constant, Relation relation, double priority) {
  if (!std::isfinite(priority)) priority = requiredPriority;
  return addAt(terms, constant, relation, std::clamp(priority, 1.0, requiredPriority));
}

Solver::AddResult Solver::addAt(std::span<const Term> terms, double constant, Relation relation, double priority) {
  Impl& m = *impl_;
  Handle handle;
  if (!m.freeHandles.empty()) {
    handle = m.freeHandles.back();
    m.freeHandles.pop_back();
  } else {
    handle = static_cast<Handle>(m.records.size());
    m.records.emplace_back();
  }
  Record& rec = m.records[handle];
  rec = Record{};
  rec.alive = true;
  rec.required = priority >= requiredPriority;
  rec.relation = relation;
  rec.priority = rec.required ? requiredPriority : priority;
  rec.constant = constant;
  rec.terms.assign(terms.begin(), terms.end());
  AddResult result;
  result.handle = handle;
  ++liveConstraints_;
  if (!m.insertRecord(handle, rec, result.conflicting)) {
    m.insertBroken(handle);
    result.broken = true;
  }
  return result;
}

void Solver::remove(Handle handle) {
  Impl& m = *impl_;
  if (!contains(handle)) return;
  Record& rec = m.records[handle];
  m.extractRecord(rec);
  rec.alive = false;
  rec.terms.clear();
  m.freeHandles.push_back(handle);
  --liveConstraints_;
}

bool Solver::contains(Handle handle) const { return handle < impl_->records.size() && impl_->records[handle].alive; }

double Solver::constantOf(Handle handle) const { return contains(handle) ? impl_->records[handle].constant : 0.0; }

bool Solver::isBroken(Handle handle) const {
  return contains(handle) && impl_->records[handle].priority == brokenPriority;
}

Solver::AddResult Solver::reinsertAsRequired(Handle handle, double constant) {
  Impl& m = *impl_;
  AddResult result;
  result.handle = handle;
  m.extractRecord(m.records[handle]);
  Record& r = m.records[handle];
  r.constant = constant;
  r.required = true;
  r.priority = requiredPriority;
  r.other = noSymbol;
  if (!m.insertRecord(handle, r, result.conflicting)) {
    m.insertBroken(handle);
    result.broken = true;
  }
  return result;
}

Solver::AddResult Solver::setConstant(Handle handle, double constant) {
  Impl& m = *impl_;
  AddResult result;
  result.handle = handle;
  if (!contains(handle)) return result;
  Record& rec = m.records[handle];
  double delta = constant - rec.constant;
  if (delta == 0.0) return result;
  // A broken one gets its try as required.
  if (rec.priority == brokenPriority) return reinsertAsRequired(handle, constant);
  // The dual simplex starts from an optimal tableau.
  m.optimizeIfNeeded();
  double shift = delta / rec.markerSign;
  // A required equality whose marker is basic pins a row of markers only:
  // any change makes it impossible.
  bool pinned = rec.required && m.kinds[rec.marker] == Kind::dummy && m.isBasic(rec.marker);
  if (!pinned) {
    rec.constant = constant;
    m.shiftMarker(rec, shift);
    if (m.dualOptimize()) return result;
    // No symbol can enter: a required row cannot hold with its new constant.
    // Shift back (the old constant held, so the dual simplex finds it again)
    // and let a fresh add break it and name its conflicts.
    m.shiftMarker(m.records[handle], -shift);
    m.records[handle].constant = constant - delta;
    m.noteInfeasibleRows();
    if (!m.dualOptimize()) throw SolverError("layout solver: a constant change could not be undone");
    if (!m.records[handle].required) throw SolverError("layout solver: an optional constraint could not hold");
  }
  return reinsertAsRequired(handle, constant);
}

Solver::AddResult Solver::retryBroken(Handle handle) {
  AddResult result;
  result.handle = handle;
  if (!isBroken(handle)) return result;
  return reinsertAsRequired(handle, impl_->records[handle].constant);
}

double Solver::probe(Variable variable, double target) {
  Term term{variable, 1.0};
  return probe({&term, 1}, target);
}

double Solver::probe(std::span<const Term> terms, double target) {
  // Weaker than any constraint the caller can add (those are clamped to 1).
  AddResult added = addAt(terms, -target, Relation::equal, 1.0e-3);
  double result = 0;
  for (const Term& term : terms) result += term.coefficient * value(term.variable);
  remove(added.handle);
  return result;
}

double Solver::value(Variable variable) const {
  Impl& m = *impl_;
  if (variable >= m.kinds.size()) return 0.0;
  m.optimizeIfNeeded();
  return m.values[variable];
}

std::size_t Solver::variableCount() const { return impl_->kinds.size(); }

std::size_t Solver::cellCount() const {
  std::size_t cells = 0;
  for (const Row& row : impl_->rows) cells += row.cells.size();
  return cells;
}

}  // namespace appkit::layout
