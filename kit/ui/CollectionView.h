#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"

namespace kit {

namespace list_detail {
class EmptyState;
}

class CollectionView;

// Where scrollToItem and selectItem put an item, with the platform's bit values: one
// vertical and/or one horizontal position.
namespace CollectionViewScrollPosition {
enum : unsigned {
  None = 0,
  Top = 1 << 0,
  CenteredVertically = 1 << 1,
  Bottom = 1 << 2,
  Left = 1 << 3,
  CenteredHorizontally = 1 << 4,
  Right = 1 << 5,
};
}

// Where a collection view's items come from (the platform's UICollectionViewDataSource).
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSections(CollectionView*) { return 1; }
  virtual int numberOfItems(CollectionView*, int section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView*, IndexPath indexPath) = 0;
  // Headers and footers (kinds kCollectionElementKindSectionHeader / ...Footer) that the
  // layout places; usually dequeued from registered classes.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView*, const std::string& kind,
                                                                             IndexPath indexPath) {
    (void)kind, (void)indexPath;
    return nullptr;
  }
};

// What a collection view tells about its items (the platform's UICollectionViewDelegate);
// also its scroll-view delegate.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  ~CollectionViewDelegate() override = 0;  // a protocol stays abstract (see kit::Weak)
  virtual bool shouldHighlightItem(CollectionView*, IndexPath) { return true; }
  virtual void didHighlightItem(CollectionView*, IndexPath) {}
  virtual void didUnhighlightItem(CollectionView*, IndexPath) {}
  virtual bool shouldSelectItem(CollectionView*, IndexPath) { return true; }
  virtual bool shouldDeselectItem(CollectionView*, IndexPath) { return true; }
  virtual void didSelectItem(CollectionView*, IndexPath) {}
  virtual void didDeselectItem(CollectionView*, IndexPath) {}
  virtual void willDisplayCell(CollectionView*, CollectionViewCell*, IndexPath) {}
  virtual void didEndDisplayingCell(CollectionView*, CollectionViewCell*, IndexPath) {}
  virtual void willDisplaySupplementaryView(CollectionView*, CollectionReusableView*, const std::string& /*kind*/,
                                            IndexPath) {}
  virtual void didEndDisplayingSupplementaryView(CollectionView*, CollectionReusableView*, const std::string& /*kind*/,
                                                 IndexPath) {}
};
inline CollectionViewDelegate::~CollectionViewDelegate() = default;

// A scrolling grid of items in sections placed by a layout object (the platform's
// UICollectionView). Only items on screen have cells (plus a reuse pool). A tap highlights an
// item on touch-down and selects it on lift-off unless the touch became a drag.
class CollectionView : public ScrollView, public EmptyDataSetHost {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const std::string& identifier)>;
  using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>(const std::string& identifier)>;
  static constexpr double kUpdateAnimationDuration = 0.3;

  CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;

  CollectionViewLayout* collectionViewLayout() const { return layout_.get(); }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated = false);
  CollectionViewDataSource* dataSource() const { return dataSource_.get(); }
  void setDataSource(Weak<CollectionViewDataSource> dataSource);
  CollectionViewDelegate* delegate() const { return collectionDelegate_.get(); }
  void setDelegate(Weak<CollectionViewDelegate> delegate);
  // Behind the content, the size of the view, not scrolling.
  View* backgroundView() const { return backgroundView_.get(); }
  void setBackgroundView(std::shared_ptr<View> view);

  // --- Cells and supplementary views ---
  void registerClass(CellFactory factory, const std::string& identifier);
  void registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind, const std::string& identifier);
  // From the reuse pool or the registered factory; an unregistered identifier is an error
  // (logged) answered with a plain cell.
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                          const std::string& identifier,
                                                                          IndexPath indexPath);

  // Typed registration: cells (and supplementary views) of class T under `identifier`, each
  // new one made as T(identifier) or T(), whichever T has; dequeuing answers them as T. Asking
  // for a class other than the one registered is an error (logged) answered with a new T (null
  // for a T the view cannot make).
  template <class T>
  void registerClass(const std::string& identifier) {
    static_assert(std::is_base_of_v<CollectionViewCell, T> && canMake<T>(),
                  "registerClass<T>: T is a CollectionViewCell made from an identifier or nothing");
    registerClass(
        [](const std::string& id) -> std::shared_ptr<CollectionViewCell> { return newView<T>(id); },
        identifier);
  }
  template <class T>
  std::shared_ptr<T> dequeueReusableCell(const std::string& identifier, IndexPath indexPath) {
    static_assert(std::is_base_of_v<CollectionViewCell, T>);
    auto cell = dequeueReusableCell(identifier, indexPath);
    if (auto typed = std::dynamic_pointer_cast<T>(cell)) return typed;
    if (cellFactories_.count(identifier)) logWrongClass("cell", identifier);  // else logged already
    returnToPool({}, std::move(cell));
    if constexpr (canMake<T>()) {
      return newView<T>(identifier);
    } else {
      return nullptr;
    }
  }
  template <class T>
  void registerSupplementaryClass(const std::string& kind, const std::string& identifier) {
    static_assert(std::is_base_of_v<CollectionReusableView, T> && canMake<T>(),
                  "registerSupplementaryClass<T>: T is a CollectionReusableView made from an "
                  "identifier or nothing");
    registerSupplementaryClass(
        [](const std::string& id) -> std::shared_ptr<CollectionReusableView> {
          return newView<T>(id);
        },
        kind, identifier);
  }
  template <class T>
  std::shared_ptr<T> dequeueReusableSupplementaryView(const std::string& kind,
                                                      const std::string& identifier,
                                                      IndexPath indexPath) {
    static_assert(std::is_base_of_v<CollectionReusableView, T>);
    auto view = dequeueReusableSupplementaryView(kind, identifier, indexPath);
    if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    if (supplementaryFactories_.count({kind, identifier})) logWrongClass(kind.c_str(), identifier);
    returnToPool(kind, std::move(view));
    if constexpr (canMake<T>()) {
      return newView<T>(identifier);
    } else {
      return nullptr;
    }
  }

  // --- Data ---
  void reloadData();
  int numberOfSections();
  int numberOfItems(int section);
  void insertItems(const std::vector<IndexPath>& indexPaths);
  void deleteItems(const std::vector<IndexPath>& indexPaths);
  void reloadItems(const std::vector<IndexPath>& indexPaths);
  void insertSections(const std::vector<int>& sections);
  void deleteSections(const std::vector<int>& sections);
  void reloadSections(const std::vector<int>& sections);
  // Runs `updates` (which change the data and call the operations above) as one change,
  // animated; `completion` runs on the main queue when the animation is over.
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);

  // --- Selection ---
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool v) { allowsSelection_ = v; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool v) { allowsMultipleSelection_ = v; }
  std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
  // Programmatic selection tells the delegate nothing; `position` (CollectionViewScrollPosition
  // bits) scrolls the item there, None leaves the offset alone.
  void selectItem(std::optional<IndexPath> indexPath, bool animated, unsigned position);
  void deselectItem(IndexPath indexPath, bool animated);

  // --- Lookup and scrolling ---
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath indexPath);
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  std::optional<IndexPath> indexPathForItem(Point point);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(IndexPath indexPath);
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryElement(const std::string& kind,
                                                                                       IndexPath indexPath);
  // The supplementary view on screen for that kind and section, else null.
  std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, IndexPath indexPath);
  void scrollToItem(IndexPath indexPath, unsigned position, bool animated);

  void layoutSubviews() override;
  void setBounds(const Rect& bounds) override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

  // --- Used by the layout ---
  void layoutDidInvalidate();

 protected:
  void contentOffsetDidChange(Point oldOffset) override;

 private:
  template <class T>
  static constexpr bool canMake() {
    return std::is_constructible_v<T, const std::string&> || std::is_default_constructible_v<T>;
  }
  template <class T>
  static std::shared_ptr<T> newView(const std::string& identifier) {
    std::shared_ptr<T> view;
    if constexpr (std::is_constructible_v<T, const std::string&>) {
      view = make<T>(identifier);
    } else {
      view = make<T>();
    }
    view->setReuseIdentifier(identifier);
    return view;
  }
  static void logWrongClass(const char* what, const std::string& identifier);
  // Back to the pool of its identifier: cells with an empty kind, supplementary views by kind.
  void returnToPool(const std::string& kind, std::shared_ptr<CollectionReusableView> view);

  struct Update;
  using SupplementKey = std::pair<std::string, IndexPath>;
  void ensureData();
  // --- EmptyDataSetHost ---
  bool readPendingData() override;
  long emptyDataSetRowCount() const override;
  View* emptyDataSetBackground() const override { return backgroundView_.get(); }
  void prepare();
  void tile();
  void enqueueCell(const std::shared_ptr<CollectionViewCell>& cell);
  void enqueueSupplement(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view);
  std::shared_ptr<CollectionViewCell> makeCell(IndexPath ip);
  std::optional<IndexPath> indexPathOfTouch(Touch* touch);
  void setItemHighlighted(IndexPath ip, bool highlighted);
  void userSelect(IndexPath ip);
  void applyUpdates(const Update& update, std::function<void(bool)> completion);
  void scrollItemIntoPosition(IndexPath ip, unsigned position, bool animated);
  bool validPath(IndexPath ip) const;

  std::shared_ptr<CollectionViewLayout> layout_;
  Weak<CollectionViewDataSource> dataSource_;
  Weak<CollectionViewDelegate> collectionDelegate_;
  std::shared_ptr<View> backgroundView_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;

  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
  std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> cellPool_;
  std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>> supplementPool_;

  bool needsReload_ = true;
  bool needsPrepare_ = true;
  bool loading_ = false;
  bool tiling_ = false;
  std::vector<int> counts_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
  std::map<SupplementKey, std::shared_ptr<CollectionReusableView>> supplements_;
  std::set<IndexPath> selected_;
  std::optional<IndexPath> pressed_;
  std::vector<std::shared_ptr<CollectionViewCell>> leaving_;  // fading out after a batch update

  int updateDepth_ = 0;
  std::unique_ptr<Update> pending_;
};

}  // namespace kit
