/*
 * Solves linear constraints with a simplex tableau: rows_ writes each basic symbol as a constant
 * plus multiples of non-basic ones, which stand at zero, so a basic variable's value is its row's
 * constant. A new constraint becomes a row with slack, error or dummy symbols, and optimize then
 * pivots while that lowers the objective. Removal makes the constraint's marker basic and drops
 * its row. A new constant on a weighted constraint only shifts row constants, and dualOptimize
 * repairs rows that went negative. Each pivot goes through substitute, which keeps rows and
 * objective in step.
 */
#include "kit/ui/layout/Solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit::layout {

namespace {

// Arithmetic that should cancel leaves tiny remainders; anything below this counts as zero, so
// such a remainder is not picked as a pivot.
constexpr double kEpsilon = 1e-8;

bool nearZero(double v) { return std::abs(v) < kEpsilon; }

// A pivot count no healthy system comes near; it stops a numerically stuck loop.
constexpr int kMaxPivots = 100000;

}  // namespace

// --- Rows: basic symbol = constant + Σ coefficient × symbol ---

double Solver::Row::coefficient(Symbol s) const {
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol x) { return cell.first < x; });
  return it != cells.end() && it->first == s ? it->second : 0;
}

// A coefficient that cancels out is erased rather than kept as a near-zero cell, so coefficient()
// then answers exactly 0 for it.
void Solver::Row::add(Symbol s, double c) {
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol x) { return cell.first < x; });
  if (it != cells.end() && it->first == s) {
    it->second += c;
    if (nearZero(it->second)) cells.erase(it);
  } else if (!nearZero(c)) {
    cells.insert(it, {s, c});
  }
}

// Adds `factor` times another row by merging the two sorted cell lists in one pass, which keeps
// the result sorted for the binary searches.
void Solver::Row::add(const Row& other, double factor) {
  constant += other.constant * factor;
  // The swap at the end leaves the row's old storage here, so repeated substitutions reuse buffers
  // instead of allocating each time.
  static thread_local std::vector<std::pair<Symbol, double>> merged;
  merged.clear();
  merged.reserve(cells.size() + other.cells.size());
  auto a = cells.cbegin();
  auto b = other.cells.cbegin();
  while (a != cells.cend() || b != other.cells.cend()) {
    if (b == other.cells.cend() || (a != cells.cend() && a->first < b->first)) {
      merged.push_back(*a++);
    } else if (a == cells.cend() || b->first < a->first) {
      double c = b->second * factor;
      if (!nearZero(c)) merged.emplace_back(b->first, c);
      ++b;
    } else {
      double c = a->second + b->second * factor;
      if (!nearZero(c)) merged.emplace_back(a->first, c);
      ++a, ++b;
    }
  }
  cells.swap(merged);
}

void Solver::Row::remove(Symbol s) {
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol x) { return cell.first < x; });
  if (it != cells.end() && it->first == s) cells.erase(it);
}

void Solver::Row::reverseSign() {
  constant = -constant;
  for (auto& cell : cells) cell.second = -cell.second;
}

// Reads the row as 0 = constant + cells and rewrites it as s = the rest. With 0 = 6 + 2x - 4y,
// solving for x scales by -1/2 and gives x = -3 + 2y. The coefficient of `s` must not be zero.
void Solver::Row::solveFor(Symbol s) {
  double factor = -1.0 / coefficient(s);
  remove(s);
  constant *= factor;
  for (auto& cell : cells) cell.second *= factor;
}

// Turns lhs = row into rhs = row, the core of a pivot: a = 6 - 2b becomes 0 = 6 - 2b - a, then b =
// 3 - 0.5a.
void Solver::Row::solveFor(Symbol lhs, Symbol rhs) {
  add(lhs, -1.0);
  solveFor(rhs);
}

// Replaces `s` by its own row. The result tells whether the row mentioned `s`, so callers need to
// check only changed rows for a negative constant.
bool Solver::Row::substitute(Symbol s, const Row& row) {
  double c = coefficient(s);
  if (c == 0) return false;
  remove(s);
  add(row, c);
  return true;
}

// --- The objective: one row per priority level ---

Solver::Row& Solver::Objective::at(double priority) {
  // Levels stay sorted from the highest priority down, because the lexicographic comparisons walk
  // them in order. A new level can move the others, so a returned reference holds only until the
  // next insertion.
  auto it = std::find_if(levels.begin(), levels.end(),
                         [&](const Level& l) { return l.priority <= priority; });
  if (it != levels.end() && it->priority == priority) return it->row;
  return levels.insert(it, Level{priority, Row{}})->row;
}

bool Solver::Objective::negative(Symbol s, double eps) const {
  for (const Level& l : levels) {
    double c = l.row.coefficient(s);
    if (c < -eps) return true;
    if (c > eps) return false;
  }
  return false;
}

std::vector<double> Solver::Objective::weights(Symbol s) const {
  std::vector<double> out;
  out.reserve(levels.size());
  for (const Level& l : levels) out.push_back(l.row.coefficient(s));
  return out;
}

void Solver::Objective::substitute(Symbol s, const Row& row) {
  for (Level& l : levels) l.row.substitute(s, row);
}

// --- The solver ---

Solver::Solver() = default;
Solver::~Solver() = default;

Solver::Symbol Solver::newSymbol(Kind k) {
  // kinds_ starts with one Invalid entry, so the first symbol is 1 and 0 can mean none. The list
  // only grows, so a symbol is not handed out twice.
  kinds_.push_back(k);
  return Symbol(kinds_.size() - 1);
}

Variable Solver::newVariable(std::string name) {
  Symbol s = newSymbol(Kind::External);
  if (!name.empty()) names_[s] = std::move(name);
  return Variable{s};
}

void Solver::removeVariable(Variable v) {
  if (!v || v.id >= kinds_.size() || kind(v.id) != Kind::External) return;
  // The edit's constraint mentions the variable, so it has to go before the symbol does.
  if (hasEditVariable(v)) removeEditVariable(v);
  if (rows_.erase(v.id) == 0)
    for (auto& [basic, row] : rows_) row.remove(v.id);
  kinds_[v.id] = Kind::Invalid;
  names_.erase(v.id);
}

const std::string& Solver::name(Variable v) const {
  static const std::string none;
  auto it = names_.find(v.id);
  return it == names_.end() ? none : it->second;
}

double Solver::value(Variable v) const {
  auto it = rows_.find(v.id);
  // A variable without a row is non-basic, and non-basic symbols stand at zero.
  return it == rows_.end() ? 0 : it->second.constant;
}

bool Solver::dependsOnEdit(Variable v, Variable edit) const {
  auto e = edits_.find(edit.id);
  if (e == edits_.end()) return false;
  const Tag& tag = constraints_.at(e->second.constraint).tag;
  auto it = rows_.find(v.id);
  if (it == rows_.end()) return true;  // a free parameter
  // The edit's constraint is a weighted equality, so its marker and other are the two error
  // symbols; either one in the variable's row ties it to the edit.
  return it->second.coefficient(tag.marker) != 0 || (tag.other && it->second.coefficient(tag.other) != 0);
}

bool Solver::followsEdit(Variable v) const {
  if (!hasEditVariable(v)) return false;
  const double now = value(v);
  Solver probe(*this);
  // Both directions are tried because an inequality may block just one: a variable at 100 with a
  // required upper limit of 100 ignores 101 but follows 99.
  for (double step : {1.0, -1.0}) {
    probe.suggestValue(v, now + step);
    if (std::abs(probe.value(v) - now) > 1e-6) return true;
  }
  return false;
}

// The row of a new constraint in terms of the current non-basic symbols, with its slack, error
// or dummy symbols; the objective gains the error symbols of a weighted one.
Solver::Row Solver::createRow(const Record& record, Tag& tag) {
  Row row;
  row.constant = record.expression.constant;
  for (const Term& t : record.expression.terms) {
    if (nearZero(t.coefficient) || !t.variable) continue;
    auto it = rows_.find(t.variable.id);
    // A basic variable is replaced by its row, so the new row mentions non-basic symbols only, as
    // the tableau requires.
    if (it != rows_.end())
      row.add(it->second, t.coefficient);
    else
      row.add(t.variable.id, t.coefficient);
  }
  const bool weighted = record.priority < kRequired;
  switch (record.relation) {
    case Relation::LessOrEqual:
    case Relation::GreaterOrEqual: {
      // The slack takes up the room left: x - 100 <= 0 becomes x - 100 + slack = 0, while >=
      // subtracts the slack. Slack is kept at zero or above, which is what enforces the
      // inequality.
      double c = record.relation == Relation::LessOrEqual ? 1.0 : -1.0;
      Symbol slack = newSymbol(Kind::Slack);
      tag.marker = slack;
      tag.markerCoefficient = c;
      row.add(slack, c);
      if (weighted) {
        Symbol error = newSymbol(Kind::Error);
        tag.other = error;
        // The error has the opposite sign to the slack, so it can absorb a violation at a cost:
        // with x = 103 against x <= 100, slack is 0 and error is 3.
        row.add(error, -c);
        objective_.at(record.priority).add(error, record.weight);
      }
      break;
    }
    case Relation::Equal:
      if (weighted) {
        // Two non-negative errors express a signed miss, expression = plus - minus. For x - 100 =
        // 0, x = 103 gives plus = 3 and x = 98 gives minus = 2; both cost the same weight.
        Symbol plus = newSymbol(Kind::Error), minus = newSymbol(Kind::Error);
        tag.marker = plus;
        tag.markerCoefficient = -1;
        tag.other = minus;
        row.add(plus, -1.0);
        row.add(minus, 1.0);
        Row& level = objective_.at(record.priority);
        level.add(plus, record.weight);
        level.add(minus, record.weight);
      } else {
        // The entering choices skip dummies, so this one is not raised to loosen the equality. It
        // stays in the rows to trace which constraint they came from and to let it be removed.
        Symbol dummy = newSymbol(Kind::Dummy);
        tag.marker = dummy;
        tag.markerCoefficient = 1;
        row.add(dummy, 1.0);
      }
      break;
  }
  // chooseSubject and the artificial variable rely on a constant of zero or more. The tag keeps
  // the coefficient from before this flip, which is the sign shiftConstant needs.
  if (row.constant < 0) row.reverseSign();
  return row;
}

// Picks a symbol the new row can be solved for at once. A variable may take any sign, so it comes
// first; a slack or error needs a negative coefficient to start at zero or above: 0 = 5 - 2s gives
// s = 2.5, while 0 = 5 + 2s would give -2.5.
Solver::Symbol Solver::chooseSubject(const Row& row, const Tag& tag) const {
  for (const auto& [s, c] : row.cells)
    if (kind(s) == Kind::External) return s;
  for (Symbol s : {tag.marker, tag.other})
    if (s && (kind(s) == Kind::Slack || kind(s) == Kind::Error) && row.coefficient(s) < 0) return s;
  return 0;
}

bool Solver::allDummies(const Row& row) const {
  return std::all_of(row.cells.begin(), row.cells.end(),
                     [&](const auto& cell) { return kind(cell.first) == Kind::Dummy; });
}

void Solver::conflictsIn(const Row& row, std::vector<ConstraintId>& out) const {
  for (const auto& [s, c] : row.cells) {
    auto it = markers_.find(s);
    if (it != markers_.end() && std::find(out.begin(), out.end(), it->second) == out.end())
      out.push_back(it->second);
  }
}

AddResult Solver::addConstraint(const Expression& expression, Relation relation, double priority,
                                double weight) {
  Record record{expression, relation, std::min(priority, kRequired), {}, weight};
  return insert(nextConstraint_++, std::move(record));
}

// Also used by changeConstant to put a constraint back under its old id. On failure nothing is
// recorded under the id, and the result's id stays 0.
AddResult Solver::insert(ConstraintId id, Record record) {
  Tag tag;
  Row row = createRow(record, tag);
  Symbol subject = chooseSubject(row, tag);
  if (!subject && allDummies(row)) {
    // With only dummies left, the other required constraints already fix the expression. After x =
    // 10, adding x = 12 leaves 2 + d1 - d2, which cannot be zero, so the constraint behind d1 is
    // reported; d2 has no entry in markers_ yet.
    if (!nearZero(row.constant)) {
      AddResult failed;
      conflictsIn(row, failed.conflicts);
      return failed;
    }
    subject = tag.marker;  // implied by the others: keep it as its own row
  }
  if (!subject) {
    AddResult failed;
    if (!addWithArtificialVariable(std::move(row), tag, failed.conflicts)) return failed;
  } else {
    row.solveFor(subject);
    substitute(subject, row);
    rows_[subject] = std::move(row);
  }
  // Only required constraints are listed, so conflicts never name a weighted one.
  if (record.priority >= kRequired) markers_[tag.marker] = id;
  record.tag = tag;
  constraints_[id] = std::move(record);
  optimize(objective_);
  return AddResult{id, {}};
}

// Phase one for a required row with no subject of its own: an artificial variable takes its
// place and is driven to zero. When it cannot reach zero, the row is taken out again and the
// required constraints that held it away are reported.
bool Solver::addWithArtificialVariable(Row row, const Tag& tag, std::vector<ConstraintId>& conflicts) {
  Symbol art = newSymbol(Kind::Slack);
  rows_[art] = row;
  Objective artificial;
  artificial.levels.push_back(Level{kRequired, std::move(row)});
  // substitute updates this objective as well while the pointer is set; without it the row being
  // minimised would go stale after the first pivot.
  artificial_ = &artificial;
  optimize(artificial);
  artificial_ = nullptr;
  const Row& result = artificial.levels.front().row;
  if (!nearZero(result.constant)) {
    conflictsIn(result, conflicts);
    pivotOut(art);
    // The failed constraint's symbols are non-basic at zero here, so taking them out of the rows
    // leaves the values unchanged.
    for (auto& [basic, r] : rows_) {
      r.remove(art);
      r.remove(tag.marker);
      if (tag.other) r.remove(tag.other);
    }
    // The pivots of phase one ignored the weighted priorities, so the solution has to be brought
    // back to their optimum.
    optimize(objective_);
    return false;
  }
  // The artificial variable can still be basic at zero. It is exchanged for a slack or error, or
  // else the constraint's own marker; at a zero constant the sign of the coefficient does not
  // matter.
  if (auto it = rows_.find(art); it != rows_.end()) {
    Row r = std::move(it->second);
    rows_.erase(it);
    Symbol entering = 0;
    for (const auto& [s, c] : r.cells)
      if (kind(s) == Kind::Slack || kind(s) == Kind::Error) {
        entering = s;
        break;
      }
    if (!entering && r.coefficient(tag.marker) != 0) entering = tag.marker;
    if (entering) {
      r.solveFor(art, entering);
      substitute(entering, r);
      rows_[entering] = std::move(r);
    }
  }
  // Dropped everywhere so that a later pivot cannot bring the artificial variable back above zero.
  for (auto& [basic, r] : rows_) r.remove(art);
  for (Level& l : objective_.levels) l.row.remove(art);
  return true;
}

void Solver::removeConstraint(ConstraintId id) {
  if (!hasConstraint(id)) return;
  erase(id);
  optimize(objective_);
}

// Takes a constraint out without optimizing again, which is left to the caller. The id must exist.
void Solver::erase(ConstraintId id) {
  auto found = constraints_.find(id);
  Record record = std::move(found->second);
  constraints_.erase(found);
  const Tag& tag = record.tag;
  if (record.priority < kRequired) {
    Row& level = objective_.at(record.priority);
    for (Symbol s : {tag.marker, tag.other}) {
      if (!s || kind(s) != Kind::Error) continue;
      // The objective holds a basic error through its row, so that row times the weight is
      // subtracted. This has to happen before pivotOut changes which symbols are basic.
      auto it = rows_.find(s);
      if (it != rows_.end())
        level.add(it->second, -record.weight);
      else
        level.add(s, -record.weight);
    }
  }
  markers_.erase(tag.marker);
  pivotOut(tag.marker);
}

// Makes `marker` basic (if it is not) and drops its row: the constraint it marks is gone.
void Solver::pivotOut(Symbol marker) {
  if (rows_.erase(marker)) return;
  auto it = markerLeavingRow(marker);
  if (it == rows_.end()) return;
  Symbol leaving = it->first;
  Row row = std::move(it->second);
  rows_.erase(it);
  row.solveFor(leaving, marker);
  substitute(marker, row);
}

AddResult Solver::changeConstant(ConstraintId id, double constant) {
  auto it = constraints_.find(id);
  if (it == constraints_.end()) return {};
  Record& record = it->second;
  double delta = constant - record.expression.constant;
  if (delta == 0) return AddResult{id, {}};
  if (record.priority < kRequired) {
    record.expression.constant = constant;
    // The error symbols of a weighted constraint can absorb any change, so shifting the constants
    // and repairing the signs is enough.
    shiftConstant(record.tag, delta / record.tag.markerCoefficient);
    dualOptimize();
    return AddResult{id, {}};
  }
  // Copies are taken first because erase destroys the record that `record` refers to.
  Record old = record;
  Record changed = record;
  changed.expression.constant = constant;
  erase(id);
  AddResult result = insert(id, std::move(changed));
  if (result.ok()) return result;
  // Restores the old constraint under the same id; the returned result still carries the
  // conflicts.
  insert(id, std::move(old));
  return result;
}

double Solver::constantOf(ConstraintId id) const {
  auto it = constraints_.find(id);
  return it == constraints_.end() ? 0 : it->second.expression.constant;
}

double Solver::priorityOf(ConstraintId id) const {
  auto it = constraints_.find(id);
  return it == constraints_.end() ? 0 : it->second.priority;
}

// A new constant c + d in a constraint's row is the old system with its marker moved by
// d / (the marker's coefficient): every row that mentions the marker moves with it.
void Solver::shiftConstant(const Tag& tag, double shift) {
  Symbol m = tag.marker;
  if (auto it = rows_.find(m); it != rows_.end()) {
    it->second.constant -= shift;
    if (it->second.constant < 0) infeasible_.push_back(m);
    return;
  }
  for (auto& [basic, row] : rows_) {
    double c = row.coefficient(m);
    if (c == 0) continue;
    row.constant += c * shift;
    // Only slack, error and dummy rows must stay at zero or above; a variable may be negative.
    if (kind(basic) != Kind::External && row.constant < 0) infeasible_.push_back(basic);
  }
}

void Solver::addEditVariable(Variable v, double priority) {
  if (!v || hasEditVariable(v)) return;
  // The constraint starts as v = 0, so the variable is pulled towards 0 until suggestValue is
  // called. The cap below kRequired keeps it weighted, which suggestValue needs for the in-place
  // update.
  AddResult r = addConstraint(Expression{{Term{v, 1.0}}, 0}, Relation::Equal,
                              std::min(priority, kRequired - 1));
  edits_[v.id] = Edit{r.id};
}

void Solver::removeEditVariable(Variable v) {
  auto it = edits_.find(v.id);
  if (it == edits_.end()) return;
  removeConstraint(it->second.constraint);
  edits_.erase(it);
}

void Solver::suggestValue(Variable v, double value) {
  auto it = edits_.find(v.id);
  if (it == edits_.end()) return;
  // The constraint reads v + constant = 0, hence the minus sign.
  changeConstant(it->second.constraint, -value);
}

void Solver::substitute(Symbol s, const Row& row) {
  for (auto& [basic, r] : rows_) {
    if (r.substitute(s, row) && kind(basic) != Kind::External && r.constant < 0)
      infeasible_.push_back(basic);
  }
  objective_.substitute(s, row);
  if (artificial_) artificial_->substitute(s, row);
}

// Primal simplex: raises a symbol that lowers the objective until some row reaches zero, then
// swaps the two. `objective` must be objective_ or the one artificial_ points at, since substitute
// updates no other and the same symbol would be chosen again.
void Solver::optimize(Objective& objective) {
  for (int pivots = 0; pivots < kMaxPivots; ++pivots) {
    Symbol entering = enteringSymbol(objective);
    if (!entering) return;
    auto it = leavingRow(entering);
    if (it == rows_.end()) return;  // unbounded: weights are never negative, so not reached
    Symbol leaving = it->first;
    Row row = std::move(it->second);
    rows_.erase(it);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    rows_[entering] = std::move(row);
  }
}

// Dual simplex: starts from weights that are already optimal and pivots out rows with negative
// constants. Each pivot may push other rows below zero, and substitute queues those.
void Solver::dualOptimize() {
  for (int pivots = 0; pivots < kMaxPivots && !infeasible_.empty(); ++pivots) {
    Symbol leaving = infeasible_.back();
    infeasible_.pop_back();
    auto it = rows_.find(leaving);
    // Entries can be stale: the symbol may have left the basis or its row may have recovered since
    // it was queued.
    if (it == rows_.end() || it->second.constant >= 0 || nearZero(it->second.constant)) continue;
    Symbol entering = dualEnteringSymbol(it->second);
    if (!entering) continue;  // only dummies: weighted changes never lead here
    Row row = std::move(it->second);
    rows_.erase(it);
    row.solveFor(leaving, entering);
    substitute(entering, row);
    rows_[entering] = std::move(row);
  }
  infeasible_.clear();
}

// Bland's rule: the lowest symbol whose weight is negative at its most important level.
Solver::Symbol Solver::enteringSymbol(const Objective& objective) const {
  Symbol best = 0;
  for (size_t i = 0; i < objective.levels.size(); ++i) {
    for (const auto& [s, c] : objective.levels[i].row.cells) {
      if (c >= -kEpsilon || kind(s) == Kind::Dummy || (best && s >= best)) continue;
      // A lower level counts only when the symbol has no weight above it. Weights (2, -5) do not
      // qualify, since the cost of 2 outranks the gain; (0, -5) do.
      bool weighedAbove = false;
      for (size_t j = 0; j < i && !weighedAbove; ++j)
        weighedAbove = std::abs(objective.levels[j].row.coefficient(s)) > kEpsilon;
      if (!weighedAbove) best = s;
    }
  }
  return best;
}

// Picks the symbol that lifts the negative row to zero at the least cost per unit, level by level,
// so no weight turns negative. In -4 + 2a + b with weights a (1, 0) and b (0, 6), the ratios are
// (0.5, 0) and (0, 6), so b enters.
Solver::Symbol Solver::dualEnteringSymbol(const Row& row) const {
  Symbol best = 0;
  std::vector<double> bestRatio;
  for (const auto& [s, c] : row.cells) {
    if (c <= kEpsilon || kind(s) == Kind::Dummy) continue;
    std::vector<double> ratio = objective_.weights(s);
    for (double& r : ratio) r /= c;
    bool better = !best;
    if (best) {
      for (size_t k = 0; k < ratio.size(); ++k) {
        if (std::abs(ratio[k] - bestRatio[k]) <= kEpsilon) continue;
        better = ratio[k] < bestRatio[k];
        break;
      }
    }
    if (better) best = s, bestRatio = std::move(ratio);
  }
  return best;
}

// Finds the row that reaches zero first as `entering` grows: with 10 - 2e and 3 - e the limits are
// 5 and 3, so the second leaves. Variable rows set no limit. Ties go to the lowest symbol, which
// Bland's rule needs to avoid cycling.
std::unordered_map<Solver::Symbol, Solver::Row>::iterator Solver::leavingRow(Symbol entering) {
  double best = std::numeric_limits<double>::max();
  auto found = rows_.end();
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (kind(it->first) == Kind::External) continue;
    double c = it->second.coefficient(entering);
    if (c >= -kEpsilon) continue;
    double ratio = -it->second.constant / c;
    if (ratio < best - kEpsilon ||
        (ratio <= best + kEpsilon && found != rows_.end() && it->first < found->first)) {
      best = std::min(best, ratio);
      found = it;
    }
  }
  return found;
}

// The row to pivot a constraint's marker into: a restricted row that limits it most, else any
// restricted row, else a row of a variable.
std::unordered_map<Solver::Symbol, Solver::Row>::iterator Solver::markerLeavingRow(Symbol marker) {
  double r1 = std::numeric_limits<double>::max(), r2 = r1;
  auto first = rows_.end(), second = rows_.end(), third = rows_.end();
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    double c = it->second.coefficient(marker);
    if (c == 0) continue;
    if (kind(it->first) == Kind::External) {
      third = it;
    } else if (c < 0) {
      // The smallest ratio in either group keeps the other restricted rows at zero or above after
      // the pivot. For positive coefficients the marker itself may come out negative, which does
      // not matter because its row is dropped.
      double r = -it->second.constant / c;
      if (r < r1) r1 = r, first = it;
    } else {
      double r = it->second.constant / c;
      if (r < r2) r2 = r, second = it;
    }
  }
  return first != rows_.end() ? first : second != rows_.end() ? second : third;
}

}  // namespace kit::layout
