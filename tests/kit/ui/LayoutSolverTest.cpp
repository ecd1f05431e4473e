#include "kit/ui/layout/Solver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kit::layout {
namespace {

using R = Relation;

// A small system written as text-free tables: each constraint is Σ coefficient × variable +
// constant (relation) 0 at a priority.
struct Row {
  std::vector<std::pair<int, double>> terms;  // variable index, coefficient
  double constant;
  R relation;
  double priority;
};

struct Case {
  const char* name;
  int variables;
  std::vector<Row> rows;
  std::vector<double> expected;
};

class LayoutSolverTest : public ::testing::Test {
 protected:
  std::vector<Variable> vars(Solver& s, int n) {
    std::vector<Variable> out;
    for (int i = 0; i < n; ++i) out.push_back(s.newVariable("v" + std::to_string(i)));
    return out;
  }
  static Expression expr(const std::vector<Variable>& v, const Row& r) {
    Expression e;
    for (auto [i, c] : r.terms) e.terms.push_back({v[size_t(i)], c});
    e.constant = r.constant;
    return e;
  }
};

TEST_F(LayoutSolverTest, SmallSystemsWithKnownSolutions) {
  const std::vector<Case> cases = {
      {"equalities chain", 3,
       {{{{0, 1}}, -10, R::Equal, kRequired},
        {{{1, 1}, {0, -1}}, -5, R::Equal, kRequired},
        {{{2, 1}, {1, -2}}, 0, R::Equal, kRequired}},
       {10, 15, 30}},
      {"a weak preference gives way to a required bound", 1,
       {{{{0, 1}}, -100, R::Equal, 250}, {{{0, 1}}, -40, R::LessOrEqual, kRequired}},
       {40}},
      {"a higher priority beats any number of lower ones", 1,
       {{{{0, 1}}, -10, R::Equal, 251},
        {{{0, 1}}, -20, R::Equal, 250},
        {{{0, 1}}, -20, R::Equal, 250},
        {{{0, 1}}, -20, R::Equal, 250},
        {{{0, 1}}, -20, R::Equal, 250}},
       {10}},
      {"hugging and compression: width between two preferences", 1,
       {{{{0, 1}}, -80, R::LessOrEqual, 250},
        {{{0, 1}}, -80, R::GreaterOrEqual, 750},
        {{{0, 1}}, -300, R::Equal, 500}},
       {300}},
      {"compression beats a weaker squeeze", 1,
       {{{{0, 1}}, -80, R::GreaterOrEqual, 750}, {{{0, 1}}, -30, R::Equal, 500}},
       {80}},
      {"two widths share a row: the stronger hugging keeps its size", 2,
       {{{{0, 1}, {1, 1}}, -300, R::Equal, kRequired},
        {{{0, 1}}, -50, R::LessOrEqual, 250},
        {{{1, 1}}, -40, R::LessOrEqual, 251},
        {{{0, 1}}, -50, R::GreaterOrEqual, 750},
        {{{1, 1}}, -40, R::GreaterOrEqual, 750}},
       {260, 40}},
      {"inequalities meet", 2,
       {{{{0, 1}}, 0, R::GreaterOrEqual, kRequired},
        {{{1, 1}, {0, -1}}, -10, R::GreaterOrEqual, kRequired},
        {{{1, 1}}, -25, R::LessOrEqual, kRequired},
        {{{0, 1}}, -100, R::Equal, 100}},
       {15, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solver s;
    auto v = vars(s, c.variables);
    for (const Row& r : c.rows) EXPECT_TRUE(s.addConstraint(expr(v, r), r.relation, r.priority).ok());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(s.value(v[i]), c.expected[i], 1e-6) << i;
  }
}

TEST_F(LayoutSolverTest, RequiredConflictsAreReportedAndLeaveTheSystemAsItWas) {
  Solver s;
  auto v = vars(s, 2);
  // x + y == 100, x >= 30, y >= 30: x == 80 cannot hold.
  auto sum = s.addConstraint({{{v[0], 1}, {v[1], 1}}, -100}, R::Equal, kRequired);
  auto minX = s.addConstraint({{{v[0], 1}}, -30}, R::GreaterOrEqual, kRequired);
  auto minY = s.addConstraint({{{v[1], 1}}, -30}, R::GreaterOrEqual, kRequired);
  auto unrelated = s.addConstraint({{{s.newVariable(), 1}}, -5}, R::Equal, kRequired);
  ASSERT_TRUE(sum.ok() && minX.ok() && minY.ok() && unrelated.ok());
  s.addConstraint({{{v[0], 1}}, -40}, R::Equal, 100);
  EXPECT_NEAR(s.value(v[0]), 40, 1e-9);

  auto bad = s.addConstraint({{{v[0], 1}}, -80}, R::Equal, kRequired);
  EXPECT_FALSE(bad.ok());
  std::vector<ConstraintId> conflicts = bad.conflicts;
  std::sort(conflicts.begin(), conflicts.end());
  EXPECT_EQ(conflicts, (std::vector<ConstraintId>{sum.id, minY.id}));
  EXPECT_NEAR(s.value(v[0]), 40, 1e-9);
  EXPECT_NEAR(s.value(v[1]), 60, 1e-9);

  // A contradiction of constants alone (everything already fixed).
  Solver t;
  auto a = t.newVariable();
  auto fix = t.addConstraint({{{a, 1}}, -10}, R::Equal, kRequired);
  auto twice = t.addConstraint({{{a, 2}}, -20}, R::Equal, kRequired);
  EXPECT_TRUE(twice.ok());  // implied, not a conflict
  auto other = t.addConstraint({{{a, 1}}, -11}, R::Equal, kRequired);
  EXPECT_FALSE(other.ok());
  EXPECT_FALSE(other.conflicts.empty());
  EXPECT_NE(std::find(other.conflicts.begin(), other.conflicts.end(), fix.id), other.conflicts.end());
  EXPECT_NEAR(t.value(a), 10, 1e-9);
}

TEST_F(LayoutSolverTest, RemovalRestoresThePreviousSolution) {
  Solver s;
  auto v = vars(s, 3);
  s.addConstraint({{{v[0], 1}}, 0}, R::Equal, kRequired);                          // left == 0
  s.addConstraint({{{v[1], 1}, {v[0], -1}}, -100}, R::GreaterOrEqual, kRequired);  // right >= left + 100
  s.addConstraint({{{v[1], 1}}, -150}, R::Equal, 500);                             // right == 150
  s.addConstraint({{{v[2], 1}, {v[0], -1}, {v[1], -1}}, 0}, R::Equal, kRequired);  // mid*2 == l + r
  std::vector<double> before{s.value(v[0]), s.value(v[1]), s.value(v[2])};
  EXPECT_NEAR(before[1], 150, 1e-9);

  // Each change, added then removed, leaves the solution as it was.
  const std::vector<Row> changes = {
      {{{1, 1}}, -300, R::Equal, 750},
      {{{1, 1}}, -120, R::LessOrEqual, kRequired},
      {{{2, 1}}, -400, R::GreaterOrEqual, kRequired},
      {{{0, 1}, {1, 1}}, -50, R::Equal, 400},
  };
  for (const Row& change : changes) {
    auto added = s.addConstraint(expr(v, change), change.relation, change.priority);
    ASSERT_TRUE(added.ok());
    s.removeConstraint(added.id);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(s.value(v[i]), before[i], 1e-9) << i;
  }
  EXPECT_NEAR(s.value(v[2]), 150, 1e-9);
}

TEST_F(LayoutSolverTest, EditVariablesFollowSuggestions) {
  Solver s;
  auto v = vars(s, 2);
  // A view of width w between 0 and 300, pinned left at 10; right edge is v1.
  s.addConstraint({{{v[1], 1}, {v[0], -1}}, -10}, R::Equal, kRequired);
  s.addConstraint({{{v[0], 1}}, 0}, R::GreaterOrEqual, kRequired);
  s.addConstraint({{{v[0], 1}}, -300}, R::LessOrEqual, kRequired);
  s.addEditVariable(v[0], 999);
  struct Step {
    double suggested, width, right;
  };
  for (Step step : {Step{50, 50, 60}, Step{400, 300, 310}, Step{-20, 0, 10}, Step{125.5, 125.5, 135.5}}) {
    s.suggestValue(v[0], step.suggested);
    EXPECT_NEAR(s.value(v[0]), step.width, 1e-9) << step.suggested;
    EXPECT_NEAR(s.value(v[1]), step.right, 1e-9) << step.suggested;
  }
  // A stronger constraint takes over from the edit; removing the edit keeps the rest.
  auto strong = s.addConstraint({{{v[0], 1}}, -200}, R::Equal, kRequired);
  EXPECT_NEAR(s.value(v[0]), 200, 1e-9);
  EXPECT_FALSE(s.dependsOnEdit(v[0], v[0]));
  s.removeConstraint(strong.id);
  EXPECT_NEAR(s.value(v[0]), 125.5, 1e-9);
  EXPECT_TRUE(s.dependsOnEdit(v[0], v[0]));
  s.removeEditVariable(v[0]);
  EXPECT_FALSE(s.hasEditVariable(v[0]));
}

TEST_F(LayoutSolverTest, ChangingConstantsResolvesInPlace) {
  Solver s;
  auto w = s.newVariable("w");
  auto hug = s.addConstraint({{{w, 1}}, -80}, R::LessOrEqual, 250);
  auto resist = s.addConstraint({{{w, 1}}, -80}, R::GreaterOrEqual, 750);
  auto room = s.addConstraint({{{w, 1}}, -200}, R::LessOrEqual, kRequired);
  EXPECT_NEAR(s.value(w), 80, 1e-9);
  // A longer text: both intrinsic constraints move.
  s.changeConstant(hug.id, -150);
  s.changeConstant(resist.id, -150);
  EXPECT_NEAR(s.value(w), 150, 1e-9);
  // Longer than the room: compression gives way to the required bound.
  s.changeConstant(hug.id, -500);
  s.changeConstant(resist.id, -500);
  EXPECT_NEAR(s.value(w), 200, 1e-9);
  // A required constant that still holds moves the solution; one that cannot keeps the old.
  EXPECT_TRUE(s.changeConstant(room.id, -120).ok());
  EXPECT_NEAR(s.value(w), 120, 1e-9);
  auto floor = s.addConstraint({{{w, 1}}, -100}, R::GreaterOrEqual, kRequired);
  auto bad = s.changeConstant(room.id, -50);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.conflicts, (std::vector<ConstraintId>{floor.id}));
  EXPECT_NEAR(s.constantOf(room.id), -120, 1e-9);
  EXPECT_NEAR(s.value(w), 120, 1e-9);
}

// followsEdit: whether a variable is left to its own edit (moved a point either way, the
// suggestion moves it), asked without changing the solution.
TEST_F(LayoutSolverTest, FollowsEditOnlyWhereNothingElseHoldsTheVariable) {
  struct EditCase {
    const char* name;
    int variables;
    std::vector<Row> rows;
    int edited;  // the variable with an edit, suggested 0
    double value;
    bool follows;
  };
  // The vertical system of a row of three stacked labels exactly as tall as they need: v0 the
  // row's top, v1 its height, v2/v3 title top/height, v4/v5 summary, v6/v7 count. Each label's
  // height is held up by its content size and down by the row's foot.
  const std::vector<Row> stacked = {
      {{{0, 1}}, 0, R::Equal, kRequired},
      {{{1, 1}}, -94, R::Equal, kRequired},
      {{{2, 1}, {0, -1}}, -10, R::Equal, kRequired},
      {{{4, 1}, {2, -1}, {3, -1}}, -6, R::Equal, kRequired},
      {{{6, 1}, {4, -1}, {5, -1}}, -6, R::GreaterOrEqual, kRequired},
      {{{0, 1}, {1, 1}, {6, -1}, {7, -1}}, -10, R::GreaterOrEqual, kRequired},
      {{{3, 1}}, -18, R::GreaterOrEqual, 750},
      {{{5, 1}}, -31, R::GreaterOrEqual, 750},
      {{{7, 1}}, -13, R::GreaterOrEqual, 750},
  };
  const std::vector<EditCase> cases = {
      {"a label's height in a row exactly as tall as its labels", 8, stacked, 3, 18, false},
      {"the last label's top in that row", 8, stacked, 6, 71, false},
      {"a size with only a lower bound", 1, {{{{0, 1}}, -10, R::GreaterOrEqual, kRequired}}, 0, 10, true},
      {"a size fixed by a required equality", 1, {{{{0, 1}}, -10, R::Equal, kRequired}}, 0, 10, false},
      {"two sizes sharing a total neither can have its way in", 2,
       {{{{0, 1}, {1, 1}}, -100, R::Equal, kRequired},
        {{{0, 1}}, -60, R::GreaterOrEqual, 750},
        {{{1, 1}}, -60, R::GreaterOrEqual, 750}},
       0, 40, true},
  };
  for (const EditCase& c : cases) {
    Solver s;
    auto v = vars(s, c.variables);
    s.addEditVariable(v[size_t(c.edited)], 0.01);
    for (const Row& r : c.rows) ASSERT_TRUE(s.addConstraint(expr(v, r), r.relation, r.priority).ok()) << c.name;
    std::vector<double> before;
    for (Variable x : v) before.push_back(s.value(x));
    EXPECT_NEAR(before[size_t(c.edited)], c.value, 1e-9) << c.name;
    EXPECT_EQ(s.followsEdit(v[size_t(c.edited)]), c.follows) << c.name;
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(s.value(v[i]), before[i], 1e-9) << c.name << ", v" << i;
  }
}

}  // namespace
}  // namespace kit::layout

