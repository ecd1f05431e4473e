#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit::layout {

// An incremental Cassowary solver: linear equalities and inequalities over real variables,
// each either required or weighted by a priority. Weighted constraints are compared
// lexicographically by priority: any violation at a higher priority costs more than any amount
// of violation at lower ones. Constraints come and go one at a time; edit variables and
// changed constants are resolved with the dual simplex from the current solution.

// The priority of a constraint that must hold.
constexpr double kRequired = 1000;

enum class Relation { LessOrEqual, Equal, GreaterOrEqual };

struct Variable {
  uint32_t id = 0;  // 0: none
  bool operator==(const Variable& o) const { return id == o.id; }
  explicit operator bool() const { return id != 0; }
};

struct Term {
  Variable variable;
  double coefficient;
};

// Σ coefficient × variable + constant; a constraint says expression (relation) 0.
struct Expression {
  std::vector<Term> terms;
  double constant = 0;
};

using ConstraintId = uint32_t;  // 0: none

struct AddResult {
  ConstraintId id = 0;
  // Set when a required constraint could not hold: the required constraints it conflicts with.
  std::vector<ConstraintId> conflicts;
  bool ok() const { return id != 0; }
};

class Solver {
 public:
  Solver();
  ~Solver();
  Solver& operator=(const Solver&) = delete;

  Variable newVariable(std::string name = {});
  // Forgets a variable that no constraint mentions any more.
  void removeVariable(Variable v);
  const std::string& name(Variable v) const;

  // `priority` is kRequired or a level in (0, kRequired). A required constraint that cannot
  // hold with the others is not added; the result names the required ones in its way.
  // `weight` scales a weighted constraint's error against others of the same priority.
  AddResult addConstraint(const Expression& expression, Relation relation, double priority,
                          double weight = 1);
  void removeConstraint(ConstraintId id);
  bool hasConstraint(ConstraintId id) const { return constraints_.count(id) > 0; }
  // A new constant for the constraint's expression. Weighted constraints are updated in place;
  // a required one is taken out and put back, and keeps its old constant (result not ok,
  // with the conflicts) when the new one cannot hold.
  AddResult changeConstant(ConstraintId id, double constant);
  double constantOf(ConstraintId id) const;
  double priorityOf(ConstraintId id) const;

  // An edit variable is held at its suggested value with a weighted priority.
  void addEditVariable(Variable v, double priority);
  void removeEditVariable(Variable v);
  bool hasEditVariable(Variable v) const { return edits_.count(v.id) > 0; }
  void suggestValue(Variable v, double value);

  // The value of a variable in the current solution.
  double value(Variable v) const;
  // True when the variable's value moves with the edit constraint on `edit` (it is only held
  // there by that edit's weight), as the current tableau writes it. Where more constraints
  // than needed meet at the solution (a degenerate one, which a view's content size with its
  // two inequalities always is), the tableau can write a variable that nothing else can move
  // in terms of an edit: followsEdit tells the two apart.
  bool dependsOnEdit(Variable v, Variable edit) const;
  // True when the variable's value is left to its own edit variable: with the suggestion a
  // point above or below its value, the solution moves it. Asked of a copy of the solver, so
  // this one keeps its solution; it costs a copy of the tableau.
  bool followsEdit(Variable v) const;

  size_t rowCount() const { return rows_.size(); }

 private:
  // The copy followsEdit probes.
  Solver(const Solver&) = default;

  enum class Kind : uint8_t { Invalid, External, Slack, Error, Dummy };
  using Symbol = uint32_t;
  struct Row {
    double constant = 0;
    std::vector<std::pair<Symbol, double>> cells;  // sorted by symbol
    double coefficient(Symbol s) const;
    void add(Symbol s, double c);
    void add(const Row& other, double factor);
    void remove(Symbol s);
    void reverseSign();
    void solveFor(Symbol s);
    void solveFor(Symbol lhs, Symbol rhs);
    bool substitute(Symbol s, const Row& row);
  };
  struct Level {
    double priority;
    Row row;
  };
  // Rows to minimise, most important first.
  struct Objective {
    std::vector<Level> levels;
    Row& at(double priority);
    bool negative(Symbol s, double eps) const;
    std::vector<double> weights(Symbol s) const;
    void substitute(Symbol s, const Row& row);
  };
  struct Tag {
    Symbol marker = 0, other = 0;
    double markerCoefficient = 1;  // the marker's coefficient in the row as first written
  };
  struct Record {
    Expression expression;
    Relation relation;
    double priority;
    Tag tag;
    double weight = 1;
  };
  struct Edit {
    ConstraintId constraint;
  };

  Symbol newSymbol(Kind kind);
  Kind kind(Symbol s) const { return kinds_[s]; }
  Row createRow(const Record& record, Tag& tag);
  Symbol chooseSubject(const Row& row, const Tag& tag) const;
  bool allDummies(const Row& row) const;
  bool addWithArtificialVariable(Row row, const Tag& tag, std::vector<ConstraintId>& conflicts);
  AddResult insert(ConstraintId id, Record record);
  void erase(ConstraintId id);
  void substitute(Symbol s, const Row& row);
  void optimize(Objective& objective);
  void dualOptimize();
  Symbol enteringSymbol(const Objective& objective) const;
  Symbol dualEnteringSymbol(const Row& row) const;
  std::unordered_map<Symbol, Row>::iterator leavingRow(Symbol entering);
  std::unordered_map<Symbol, Row>::iterator markerLeavingRow(Symbol marker);
  void pivotOut(Symbol marker);
  void shiftConstant(const Tag& tag, double shift);
  void conflictsIn(const Row& row, std::vector<ConstraintId>& out) const;

  std::vector<Kind> kinds_{Kind::Invalid};  // by symbol; a variable is its External symbol
  std::unordered_map<Symbol, std::string> names_;
  std::unordered_map<Symbol, Row> rows_;              // basic symbol -> its row
  std::unordered_map<ConstraintId, Record> constraints_;
  std::unordered_map<Symbol, ConstraintId> markers_;  // required markers -> their constraint
  std::unordered_map<uint32_t, Edit> edits_;
  std::vector<Symbol> infeasible_;
  Objective objective_;
  Objective* artificial_ = nullptr;
  ConstraintId nextConstraint_ = 1;
};

}  // namespace kit::layout
