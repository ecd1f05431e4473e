// Delegates, data sources and targets are held weakly, so each must be a kit::Object: one that
// is not could never be tracked and would read as null (a table with no rows). Where the
// compiler knows the class, handing it over does not compile.

#include <gtest/gtest.h>

#include <memory>

#include "kit/ui/BarItems.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace kit {
namespace {

// Implements protocol P and nothing else: not an Object.
template <class P>
struct Plain : P {};
template <>
struct Plain<TableViewDataSource> : TableViewDataSource {
  int numberOfRows(TableView*, int) override { return 0; }
  std::shared_ptr<TableViewCell> cellForRow(TableView*, IndexPath) override { return nullptr; }
};
template <>
struct Plain<CollectionViewDataSource> : CollectionViewDataSource {
  int numberOfItems(CollectionView*, int) override { return 0; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView*, IndexPath) override {
    return nullptr;
  }
};
// The same, as an Object: what screens and controllers are.
template <class P>
struct Tracked : Object, Plain<P> {};

template <class Owner, class Arg>
concept TakesDelegate = requires(Owner& owner, Arg* arg) {
  owner.setDelegate(arg);
};
template <class Owner, class Arg>
concept TakesDataSource = requires(Owner& owner, Arg* arg) {
  owner.setDataSource(arg);
};

// Rejects the plain implementer; takes an Object and a protocol pointer.
template <class Owner, class P>
constexpr bool checksDelegate() {
  return !TakesDelegate<Owner, Plain<P>> && TakesDelegate<Owner, Tracked<P>> &&
         TakesDelegate<Owner, P>;
}
template <class Owner, class P>
constexpr bool checksDataSource() {
  return !TakesDataSource<Owner, Plain<P>> && TakesDataSource<Owner, Tracked<P>> &&
         TakesDataSource<Owner, P>;
}

static_assert(checksDelegate<ScrollView, ScrollViewDelegate>());
static_assert(checksDelegate<TableView, TableViewDelegate>());
static_assert(checksDelegate<CollectionView, CollectionViewDelegate>());
static_assert(checksDelegate<CollectionView, CollectionViewDelegateFlowLayout>());
static_assert(checksDelegate<TextField, TextFieldDelegate>());
static_assert(checksDelegate<TextView, TextViewDelegate>());
static_assert(checksDelegate<NavigationBar, NavigationBarDelegate>());
static_assert(checksDelegate<TabBar, TabBarDelegate>());
static_assert(checksDelegate<NavigationController, NavigationControllerDelegate>());
static_assert(checksDelegate<TabBarController, TabBarControllerDelegate>());
static_assert(checksDelegate<GestureRecognizer, GestureRecognizerDelegate>());
static_assert(checksDataSource<TableView, TableViewDataSource>());
static_assert(checksDataSource<CollectionView, CollectionViewDataSource>());

// Targets are named by the class whose member the action calls.
struct PlainTarget {
  void act() {}
};
struct ObjectTarget : Object {
  void act() {}
};
template <class T>
concept ControlTarget = requires(Control& c, T* t) {
  c.addTarget(t, &T::act, ControlEvent::TouchUpInside);
};
template <class T>
concept BarItemTarget = requires(BarButtonItem& item, T* t) {
  item.setTarget(t, &T::act);
};
static_assert(ControlTarget<ObjectTarget> && !ControlTarget<PlainTarget>);
static_assert(BarItemTarget<ObjectTarget> && !BarItemTarget<PlainTarget>);

TEST(DelegateReferenceTest, ObjectDataSourceIsHeldUntilItGoes) {
  auto table = make<TableView>(Rect{0, 0, 100, 100});
  {
    Tracked<TableViewDataSource> source;
    TableViewDataSource* asProtocol = &source;
    table->setDataSource(asProtocol);
    EXPECT_EQ(table->dataSource(), asProtocol);
  }
  EXPECT_EQ(table->dataSource(), nullptr);
}

}  // namespace
}  // namespace kit
