#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

// A grid on a flow layout, described in one place instead of a dozen setter calls: the layout's
// scroll direction, item size, spacings and section inset, the grid's data source, delegate and
// look, and its cell and supplementary classes. What is left unset keeps the layout's and the
// grid's own defaults (the flow layout spaces lines and items 10 points apart).
//
//   collectionView_ = PXMFlowGrid{.lineSpacing = 0, .itemSpacing = 0.5, .dataSource = this,
//                                 .delegate = this}
//                         .cell<RQBrandCollectionViewCell>(kReuseIdentifier)
//                         .make(&flowLayout_);
//
// The grids the pages share start from a preset, whose fields a page changes where it differs:
//
//   auto grid = PXMFlowGrid::touchingTiles();
//   grid.itemSpacing = 0.5;
struct PXMFlowGrid {
  // Tiles row under row that touch: no spacing between lines or items, no section inset, no
  // vertical scroll indicator (the device, section and brand grids).
  static PXMFlowGrid touchingTiles();
  // Pages of `pageSize` side by side, one per swipe: no spacing, no bounce at the ends, no
  // scroll indicators.
  static PXMFlowGrid pager(kit::Size pageSize);

  // --- Layout ---
  std::optional<kit::CollectionViewScrollDirection> direction{};
  std::optional<kit::Size> itemSize{};
  std::optional<double> lineSpacing{};
  std::optional<double> itemSpacing{};
  std::optional<kit::EdgeInsets> sectionInset{};
  std::optional<kit::Size> headerSize{};

  // --- Grid ---
  kit::Rect frame{};
  kit::Weak<kit::CollectionViewDataSource> dataSource{};
  kit::Weak<kit::CollectionViewDelegate> delegate{};
  std::optional<kit::Color> background{};
  std::optional<kit::EdgeInsets> contentInset{};
  std::optional<bool> showsVerticalIndicator{};
  std::optional<bool> showsHorizontalIndicator{};
  std::optional<bool> bounces{};
  std::optional<bool> pagingEnabled{};
  std::optional<bool> scrollEnabled{};
  // Placed by constraints (no autoresizing mask turned into constraints).
  bool constrained = false;

  // Cells of class T under `identifier`.
  template <class T>
  PXMFlowGrid& cell(const std::string& identifier) {
    registrations.push_back(
        [identifier](kit::CollectionView& grid) { grid.registerClass<T>(identifier); });
    return *this;
  }
  // Cells made by `factory` (a cell class's own maker, such as its loadFromNib) under
  // `identifier`.
  PXMFlowGrid& cell(kit::CollectionView::CellFactory factory, const std::string& identifier) {
    registrations.push_back([factory = std::move(factory), identifier](kit::CollectionView& grid) {
      grid.registerClass(factory, identifier);
    });
    return *this;
  }
  // Supplementary views of class T of `kind` under `identifier`.
  template <class T>
  PXMFlowGrid& supplementary(const std::string& kind, const std::string& identifier) {
    registrations.push_back([kind, identifier](kit::CollectionView& grid) {
      grid.registerSupplementaryClass<T>(kind, identifier);
    });
    return *this;
  }

  // A new flow layout with the layout settings.
  std::shared_ptr<kit::CollectionViewFlowLayout> makeLayout() const;
  // A new grid on a new layout, which is also handed to `layout` when given.
  std::shared_ptr<kit::CollectionView> make(
      std::shared_ptr<kit::CollectionViewFlowLayout>* layout = nullptr) const;

  std::vector<std::function<void(kit::CollectionView&)>> registrations{};
};
