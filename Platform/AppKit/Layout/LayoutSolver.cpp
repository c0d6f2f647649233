#include "Platform/AppKit/Layout/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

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

// A linear row: constant + Σ coefficient·symbol, cells sorted by symbol so
// that every walk over it (and so every pivot choice) is deterministic.
struct Row {
  std::vector<Cell> cells;
  double constant = 0;

  std::vector<Cell>::iterator find(Symbol s) {
    return std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Symbol v) { return c.symbol < v; });
  }
  std::vector<Cell>::const_iterator find(Symbol s) const {
    return std::lower_bound(cells.begin(), cells.end(), s, [](const Cell& c, Symbol v) { return c.symbol < v; });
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
  // this += other · coefficient. A short row goes in cell by cell; a long
  // one is merged through a buffer kept between calls (no allocation).
  void insertRow(const Row& other, double coefficient, std::vector<Symbol>* created = nullptr) {
    constant += other.constant * coefficient;
    if (other.cells.size() <= 4 && other.cells.size() * 8 <= cells.size()) {
      for (const Cell& b : other.cells) {
        double c = b.coefficient * coefficient;
        auto it = find(b.symbol);
        if (it != cells.end() && it->symbol == b.symbol) {
          it->coefficient += c;
          if (nearZero(it->coefficient)) cells.erase(it);
        } else if (!nearZero(c)) {
          cells.insert(it, Cell{b.symbol, c});
          if (created) created->push_back(b.symbol);
        }
      }
      return;
    }
    static thread_local std::vector<Cell> merged;
    merged.clear();
    merged.reserve(cells.size() + other.cells.size());
    auto a = cells.begin();
    auto b = other.cells.begin();
    while (a != cells.end() || b != other.cells.end()) {
      if (b == other.cells.end() || (a != cells.end() && a->symbol < b->symbol)) {
        merged.push_back(*a++);
      } else if (a == cells.end() || b->symbol < a->symbol) {
        double c = b->coefficient * coefficient;
        if (!nearZero(c)) {
          merged.push_back(Cell{b->symbol, c});
          if (created) created->push_back(b->symbol);
        }
        ++b;
      } else {
        double c = a->coefficient + b->coefficient * coefficient;
        if (!nearZero(c)) merged.push_back(Cell{a->symbol, c});
        ++a;
        ++b;
      }
    }
    if (cells.capacity() < merged.size()) cells.reserve(std::max(merged.size(), 2 * cells.capacity()));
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
  bool substitute(Symbol s, const Row& row, std::vector<Symbol>* created = nullptr) {
    auto it = find(s);
    if (it == cells.end() || it->symbol != s) return false;
    double c = it->coefficient;
    cells.erase(it);
    insertRow(row, c, created);
    return true;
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
  Row row;
};

}  // namespace

struct Solver::Impl {
  std::vector<Kind> kinds;
  std::vector<std::int32_t> rowIndex;  // per symbol: index into rows, or -1
  struct Basic {
    Symbol symbol;
    Row row;
  };
  std::vector<Basic> rows;
  std::vector<Level> levels;  // by priority, highest first
  std::vector<Handle> owner;  // per symbol: constraint handle of a marker/error, or noSymbol
  std::vector<Record> records;
  std::vector<Handle> freeHandles;
  std::vector<Symbol> infeasible;
  // Per symbol: the basic symbols whose rows may hold it. Entries go stale
  // and repeat; every walk checks them and compacts the list.
  std::vector<std::vector<Symbol>> columns;
  std::vector<std::size_t> columnLimit;
  std::vector<std::uint64_t> stamp;  // per symbol: the walk that last visited its row
  std::uint64_t walk = 0;
  Row* artificial = nullptr;
  bool needsOptimize = false;
  std::vector<std::pair<Symbol, Symbol>>* pivotLog = nullptr;

  Symbol newSymbol(Kind kind, Handle handle = noSymbol) {
    kinds.push_back(kind);
    rowIndex.push_back(-1);
    owner.push_back(handle);
    columns.emplace_back();
    columnLimit.push_back(64);
    stamp.push_back(0);
    return static_cast<Symbol>(kinds.size() - 1);
  }
  bool isBasic(Symbol s) const { return rowIndex[s] >= 0; }
  Row* rowOf(Symbol s) { return rowIndex[s] >= 0 ? &rows[static_cast<std::size_t>(rowIndex[s])].row : nullptr; }
  void setRow(Symbol s, Row row) {
    rowIndex[s] = static_cast<std::int32_t>(rows.size());
    rows.push_back(Basic{s, std::move(row)});
    noteCells(s, rows.back().row);
  }
  // Records that the row of `basic` holds the symbol.
  void noteCell(Symbol basic, Symbol symbol) {
    auto& column = columns[symbol];
    column.push_back(basic);
    if (column.size() > columnLimit[symbol]) compactColumn(symbol);
  }
  // Keeps each basic row once; whether it still holds the symbol is checked
  // by the walks that need it. A column so holds at most one entry per row.
  void compactColumn(Symbol s) {
    ++walk;
    auto& column = columns[s];
    std::size_t kept = 0;
    for (Symbol b : column) {
      if (stamp[b] == walk || rowIndex[b] < 0) continue;
      stamp[b] = walk;
      column[kept++] = b;
    }
    column.resize(kept);
    columnLimit[s] = 2 * kept + 64;
  }
  void noteCells(Symbol basic, const Row& row) {
    for (const Cell& c : row.cells) noteCell(basic, c.symbol);
  }
  // The basic symbols whose rows hold s, each once; compacts the column.
  const std::vector<Symbol>& basicRowsHolding(Symbol s) {
    ++walk;
    auto& column = columns[s];
    std::size_t kept = 0;
    for (Symbol b : column) {
      if (stamp[b] == walk || rowIndex[b] < 0) continue;
      const Row& r = rows[static_cast<std::size_t>(rowIndex[b])].row;
      auto it = r.find(s);
      if (it == r.cells.end() || it->symbol != s) continue;
      stamp[b] = walk;
      column[kept++] = b;
    }
    column.resize(kept);
    columnLimit[s] = 2 * kept + 64;
    return column;
  }
  Row takeRow(Symbol s) {
    std::size_t index = static_cast<std::size_t>(rowIndex[s]);
    Row row = std::move(rows[index].row);
    rowIndex[s] = -1;
    if (index + 1 != rows.size()) {
      rows[index] = std::move(rows.back());
      rowIndex[rows[index].symbol] = static_cast<std::int32_t>(index);
    }
    rows.pop_back();
    return row;
  }
  bool pivotable(Symbol s) const { return kinds[s] == Kind::slack || kinds[s] == Kind::error; }

  Level& level(double priority) {
    auto it = std::lower_bound(levels.begin(), levels.end(), priority,
                               [](const Level& l, double p) { return l.priority > p; });
    if (it == levels.end() || it->priority != priority) it = levels.insert(it, Level{priority, {}});
    return *it;
  }
  // Adds weight · s (or its row when basic) to an objective row.
  void addToObjective(Row& objective, Symbol s, double weight) {
    if (Row* r = rowOf(s)) {
      objective.insertRow(*r, weight);
    } else {
      objective.insert(s, weight);
    }
  }

  void substitute(Symbol s, const Row& row) {
    std::vector<Symbol> holders = basicRowsHolding(s);
    columns[s].clear();
    std::vector<Symbol> created;
    for (Symbol b : holders) {
      Row& r = rows[static_cast<std::size_t>(rowIndex[b])].row;
      created.clear();
      if (!r.substitute(s, row, &created)) continue;
      for (Symbol c : created) noteCell(b, c);
      if (kinds[b] != Kind::external && r.constant < 0.0) infeasible.push_back(b);
    }
    for (Level& l : levels) l.row.substitute(s, row);
    if (artificial) artificial->substitute(s, row);
  }

  void pivot(Symbol leaving, Symbol entering) {
    Row row = takeRow(leaving);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    setRow(entering, std::move(row));
    if (pivotLog) pivotLog->emplace_back(leaving, entering);
  }

  // A symbol whose lexicographic reduced cost is negative: negative at some
  // level and zero at every stronger one.
  Symbol enteringSymbol(const std::vector<Row*>& objective) const {
    for (std::size_t i = 0; i < objective.size(); ++i) {
      for (const Cell& c : objective[i]->cells) {
        if (c.coefficient >= -epsilon || kinds[c.symbol] == Kind::dummy) continue;
        bool strongerZero = true;
        for (std::size_t j = 0; j < i && strongerZero; ++j) {
          strongerZero = nearZero(objective[j]->coefficientFor(c.symbol));
        }
        if (strongerZero) return c.symbol;
      }
    }
    return noSymbol;
  }

  // A bound on the pivots of one optimisation: the simplex with this pivot
  // rule does not cycle on sound input, so reaching it means a fault.
  std::size_t pivotLimit() const { return 64 * (rows.size() + kinds.size()) + 4096; }

  void optimize(const std::vector<Row*>& objective) {
    for (std::size_t pivots = 0;; ++pivots) {
      if (pivots > pivotLimit()) throw SolverError("layout solver: the optimisation does not converge");
      Symbol entering = enteringSymbol(objective);
      if (entering == noSymbol) return;
      Symbol leaving = noSymbol;
      double best = std::numeric_limits<double>::max();
      for (Symbol b : basicRowsHolding(entering)) {
        if (kinds[b] == Kind::external) continue;
        const Row& r = *rowOf(b);
        double c = r.coefficientFor(entering);
        if (c < -epsilon) {
          double ratio = -r.constant / c;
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

  std::vector<Row*> objectiveRows() {
    std::vector<Row*> objective;
    objective.reserve(levels.size());
    for (Level& l : levels) objective.push_back(&l.row);
    return objective;
  }

  // False when an infeasible row has no symbol that can enter: the
  // constraints cannot all hold (the tableau stays consistent).
  bool dualOptimize() {
    std::vector<Row*> objective = objectiveRows();
    std::size_t pivots = 0;
    while (!infeasible.empty()) {
      if (++pivots > pivotLimit()) throw SolverError("layout solver: the dual optimisation does not converge");
      Symbol leaving = infeasible.back();
      infeasible.pop_back();
      Row* row = rowOf(leaving);
      if (!row || row->constant >= 0.0) continue;
      Symbol entering = noSymbol;
      std::vector<double> best;
      std::vector<double> ratio(objective.size());
      for (const Cell& c : row->cells) {
        if (c.coefficient <= epsilon || kinds[c.symbol] == Kind::dummy) continue;
        for (std::size_t i = 0; i < objective.size(); ++i) ratio[i] = objective[i]->coefficientFor(c.symbol) / c.coefficient;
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
        infeasible.clear();
        return false;
      }
      pivot(leaving, entering);
    }
    return true;
  }

  // Moves the constraint's constant by shifting its marker: every row is
  // expressed with the marker replaced by marker + shift.
  void shiftMarker(const Record& rec, double shift) {
    if (Row* row = rowOf(rec.marker)) {
      row->constant -= shift;
      if (row->constant < 0.0 && kinds[rec.marker] != Kind::external) infeasible.push_back(rec.marker);
      return;
    }
    for (Symbol b : basicRowsHolding(rec.marker)) {
      Row& r = *rowOf(b);
      double c = r.coefficientFor(rec.marker);
      if (c == 0.0) continue;
      r.constant += c * shift;
      if (r.constant < 0.0 && kinds[b] != Kind::external) infeasible.push_back(b);
    }
  }

  Row buildRow(Handle handle, Record& rec) {
    Row row;
    row.constant = rec.constant;
    for (const Term& t : rec.terms) {
      if (nearZero(t.coefficient)) continue;
      if (Row* r = rowOf(t.variable)) {
        row.insertRow(*r, t.coefficient);
      } else {
        row.insert(t.variable, t.coefficient);
      }
    }
    bool required = rec.required;
    if (rec.relation != Relation::equal) {
      double sign = rec.relation == Relation::lessThanOrEqual ? 1.0 : -1.0;
      rec.marker = newSymbol(Kind::slack, handle);
      rec.markerSign = sign;
      row.insert(rec.marker, sign);
      if (!required) {
        rec.other = newSymbol(Kind::error, handle);
        row.insert(rec.other, -sign);
        level(rec.priority).row.insert(rec.other, 1.0);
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
      Row& objective = level(rec.priority).row;
      objective.insert(rec.marker, 1.0);
      objective.insert(rec.other, 1.0);
    }
    if (row.constant < 0.0) row.scale(-1.0);
    return row;
  }

  Symbol chooseSubject(const Row& row, const Record& rec) const {
    // Of the row's free variables, the one held by the fewest other rows:
    // solving for it touches the least of the tableau and keeps rows sparse.
    // Ties go to the constraint's own order of terms.
    Symbol best = noSymbol;
    std::size_t bestCost = std::numeric_limits<std::size_t>::max();
    for (const Term& t : rec.terms) {
      if (kinds[t.variable] != Kind::external || row.coefficientFor(t.variable) == 0.0) continue;
      if (columns[t.variable].size() < bestCost) {
        best = t.variable;
        bestCost = columns[t.variable].size();
      }
    }
    for (const Cell& c : row.cells) {
      if (kinds[c.symbol] == Kind::external && columns[c.symbol].size() < bestCost) {
        best = c.symbol;
        bestCost = columns[c.symbol].size();
      }
    }
    if (best != noSymbol) return best;
    if (pivotable(rec.marker) && row.coefficientFor(rec.marker) < 0.0) return rec.marker;
    if (rec.other != noSymbol && pivotable(rec.other) && row.coefficientFor(rec.other) < 0.0) return rec.other;
    return noSymbol;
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
  // exactly as it was and the conflicting constraints are returned.
  bool addWithArtificial(const Row& row, Handle self, std::vector<Handle>& conflicts) {
    Symbol art = newSymbol(Kind::slack);
    setRow(art, row);
    Row artificialRow = row;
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
    bool success = nearZero(artificialRow.constant);
    Symbol entering = noSymbol;
    if (success) {
      if (Row* r = rowOf(art); r && !r->cells.empty()) {
        for (const Cell& c : r->cells) {
          if (pivotable(c.symbol)) {
            entering = c.symbol;
            break;
          }
        }
        success = entering != noSymbol;
      }
    }
    if (!success) {
      collectConflicts(artificialRow, self, conflicts);
      artificial = nullptr;
      for (auto it = log.rbegin(); it != log.rend(); ++it) pivot(it->second, it->first);
      if (isBasic(art)) takeRow(art);
      infeasible.clear();
      return false;
    }
    artificial = nullptr;
    if (isBasic(art)) {
      Row r = takeRow(art);
      if (!r.cells.empty()) {
        r.solveFor(art, entering);
        substitute(entering, r);
        setRow(entering, std::move(r));
      }
    }
    for (Symbol b : std::vector<Symbol>(basicRowsHolding(art))) rowOf(b)->remove(art);
    columns[art].clear();
    for (Level& l : levels) l.row.remove(art);
    return true;
  }

  // Takes the constraint's error terms out of the objective.
  void removeErrorEffects(const Record& rec) {
    if (rec.required) return;
    Row& objective = level(rec.priority).row;
    if (kinds[rec.marker] == Kind::error) addToObjective(objective, rec.marker, -1.0);
    if (rec.other != noSymbol && kinds[rec.other] == Kind::error) addToObjective(objective, rec.other, -1.0);
  }

  Symbol markerLeavingRow(Symbol marker) {
    double r1 = std::numeric_limits<double>::max();
    double r2 = r1;
    Symbol first = noSymbol, second = noSymbol, third = noSymbol;
    for (Symbol b : basicRowsHolding(marker)) {
      const Row& row = *rowOf(b);
      double c = row.coefficientFor(marker);
      if (c == 0.0) continue;
      if (kinds[b] == Kind::external) {
        if (third == noSymbol || b < third) third = b;
      } else if (c < 0.0) {
        double r = -row.constant / c;
        if (r < r1 || (r == r1 && b < first)) {
          r1 = r;
          first = b;
        }
      } else {
        double r = row.constant / c;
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
    Symbol subject = chooseSubject(row, rec);
    if (subject == noSymbol) {
      bool allDummies = std::all_of(row.cells.begin(), row.cells.end(),
                                    [&](const Cell& c) { return kinds[c.symbol] == Kind::dummy; });
      if (allDummies) {
        if (!nearZero(row.constant)) {
          collectConflicts(row, handle, conflicts);
          return false;
        }
        subject = rec.marker;
      }
    }
    if (subject == noSymbol) {
      if (!addWithArtificial(row, handle, conflicts)) return false;
    } else {
      row.solveFor(subject);
      substitute(subject, row);
      setRow(subject, std::move(row));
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
    if (isBasic(rec.marker)) {
      takeRow(rec.marker);
    } else {
      Symbol leaving = markerLeavingRow(rec.marker);
      if (leaving != noSymbol) {
        Row row = takeRow(leaving);
        row.solveFor(leaving, rec.marker);
        substitute(rec.marker, row);
      }
    }
    needsOptimize = true;
  }

  // Adding and removing keep the tableau feasible; the objective is
  // minimised once before anyone reads a value or shifts a constant, not
  // after every change (which costs many pivots while a tree is built).
  void optimizeIfNeeded() {
    if (!needsOptimize) return;
    needsOptimize = false;
    auto objective = objectiveRows();
    optimize(objective);
  }
};

Solver::Solver() : impl_(std::make_unique<Impl>()) {}
Solver::~Solver() = default;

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
    for (const auto& basic : m.rows) {
      if (basic.row.constant < 0.0 && m.kinds[basic.symbol] != Kind::external) m.infeasible.push_back(basic.symbol);
    }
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
  // Weaker than any constraint the caller can add (those are clamped to 1).
  AddResult added = addAt({&term, 1}, -target, Relation::equal, 1.0e-3);
  double result = value(variable);
  remove(added.handle);
  return result;
}

double Solver::value(Variable variable) const {
  Impl& m = *impl_;
  if (variable >= m.kinds.size()) return 0.0;
  m.optimizeIfNeeded();
  const Row* row = m.rowOf(variable);
  return row ? row->constant : 0.0;
}

std::size_t Solver::variableCount() const { return impl_->kinds.size(); }

std::size_t Solver::cellCount() const {
  std::size_t cells = 0;
  for (const auto& basic : impl_->rows) cells += basic.row.cells.size();
  return cells;
}

}  // namespace appkit::layout
