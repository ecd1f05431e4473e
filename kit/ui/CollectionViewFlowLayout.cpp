#include "kit/ui/CollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
CollectionViewFlowLayout* flow(CollectionViewLayout* layout) { return dynamic_cast<CollectionViewFlowLayout*>(layout); }
}  // namespace

// --- Delegate defaults: the layout's own properties ---

Size CollectionViewDelegateFlowLayout::sizeForItem(CollectionView*, CollectionViewLayout* layout, IndexPath) {
  auto* f = flow(layout);
  return f ? f->itemSize() : Size{};
}

EdgeInsets CollectionViewDelegateFlowLayout::insetForSection(CollectionView*, CollectionViewLayout* layout, int) {
  auto* f = flow(layout);
  return f ? f->sectionInset() : EdgeInsets{};
}

double CollectionViewDelegateFlowLayout::minimumLineSpacingForSection(CollectionView*, CollectionViewLayout* layout, int) {
  auto* f = flow(layout);
  return f ? f->minimumLineSpacing() : 0;
}

double CollectionViewDelegateFlowLayout::minimumInteritemSpacingForSection(CollectionView*, CollectionViewLayout* layout,
                                                                           int) {
  auto* f = flow(layout);
  return f ? f->minimumInteritemSpacing() : 0;
}

Size CollectionViewDelegateFlowLayout::referenceSizeForHeader(CollectionView*, CollectionViewLayout* layout, int) {
  auto* f = flow(layout);
  return f ? f->headerReferenceSize() : Size{};
}

Size CollectionViewDelegateFlowLayout::referenceSizeForFooter(CollectionView*, CollectionViewLayout* layout, int) {
  auto* f = flow(layout);
  return f ? f->footerReferenceSize() : Size{};
}

// --- Properties ---

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
  direction_ = direction;
  invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(Size size) {
  itemSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setEstimatedItemSize(Size size) {
  estimatedItemSize_ = size;
  preferred_.clear();
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
  lineSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
  interitemSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset) {
  sectionInset_ = inset;
  invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
  headerSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
  footerSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setSectionHeadersPinToVisibleBounds(bool pin) {
  pinHeaders_ = pin;
  invalidateLayout();
}

bool CollectionViewFlowLayout::setPreferredItemSize(IndexPath indexPath, Size size) {
  if (estimatedItemSize_.isZero()) return false;
  auto it = preferred_.find(indexPath);
  if (it != preferred_.end() && it->second == size) return false;
  preferred_[indexPath] = size;
  return true;
}

// --- Layout ---

void CollectionViewFlowLayout::prepareLayout() {
  sections_.clear();
  contentSize_ = {};
  CollectionView* cv = collectionView();
  if (!cv) return;
  auto* fd = dynamic_cast<CollectionViewDelegateFlowLayout*>(cv->delegate());
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  // `main` runs along the scroll direction, `cross` along the lines.
  auto mainOf = [&](Size s) { return vertical ? s.height : s.width; };
  auto crossOf = [&](Size s) { return vertical ? s.width : s.height; };
  auto rect = [&](double main, double cross, Size s) {
    return vertical ? Rect{cross, main, s.width, s.height} : Rect{main, cross, s.width, s.height};
  };
  Rect b = cv->bounds();
  EdgeInsets ci = cv->contentInset();
  double available = std::max(0.0, vertical ? b.width() - ci.left - ci.right : b.height() - ci.top - ci.bottom);

  double pos = 0;
  int sectionCount = cv->numberOfSections();
  for (int s = 0; s < sectionCount; ++s) {
    Section sec;
    Size hs = fd ? fd->referenceSizeForHeader(cv, this, s) : headerSize_;
    double headerExtent = std::max(0.0, mainOf(hs));
    sec.header = vertical ? Rect{0, pos, available, headerExtent} : Rect{pos, 0, headerExtent, available};
    pos += headerExtent;
    double bodyStart = pos;

    EdgeInsets in = fd ? fd->insetForSection(cv, this, s) : sectionInset_;
    double lineSpacing = fd ? fd->minimumLineSpacingForSection(cv, this, s) : lineSpacing_;
    double interSpacing = fd ? fd->minimumInteritemSpacingForSection(cv, this, s) : interitemSpacing_;
    double crossStart = vertical ? in.left : in.top;
    double crossRoom = std::max(0.0, available - (vertical ? in.left + in.right : in.top + in.bottom));
    pos += vertical ? in.top : in.left;

    int count = cv->numberOfItems(s);
    std::vector<Size> sizes(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
      IndexPath ip{s, i};
      Size size;
      if (auto it = preferred_.find(ip); it != preferred_.end()) size = it->second;
      else if (!estimatedItemSize_.isZero()) size = estimatedItemSize_;
      else size = fd ? fd->sizeForItem(cv, this, ip) : itemSize_;
      sizes[size_t(i)] = Size{std::max(0.0, size.width), std::max(0.0, size.height)};
    }
    sec.items.resize(sizes.size());
    for (int i = 0; i < count;) {
      // As many items as fit between the insets, at least one.
      double used = crossOf(sizes[size_t(i)]);
      int j = i + 1;
      while (j < count && used + interSpacing + crossOf(sizes[size_t(j)]) <= crossRoom + 1e-9) {
        used += interSpacing + crossOf(sizes[size_t(j)]);
        ++j;
      }
      int n = j - i;
      double extent = 0, sum = 0;
      for (int k = i; k < j; ++k) {
        extent = std::max(extent, mainOf(sizes[size_t(k)]));
        sum += crossOf(sizes[size_t(k)]);
      }
      // Spread the line so that its ends touch the insets; a lone item stays at the start.
      double spacing = n > 1 ? (crossRoom - sum) / (n - 1) : 0;
      double before = 0;
      for (int k = i; k < j; ++k) {
        Size sz = sizes[size_t(k)];
        double c = crossStart + before + (k - i) * spacing;
        if (n > 1 && k == j - 1) c = crossStart + crossRoom - crossOf(sz);  // exactly at the far inset
        sec.items[size_t(k)] = rect(pos + (extent - mainOf(sz)) / 2, c, sz);
        before += crossOf(sz);
      }
      sec.lines.push_back(Line{pos, extent, i, n});
      pos += extent;
      if (j < count) pos += lineSpacing;
      i = j;
    }
    pos += vertical ? in.bottom : in.right;
    sec.body = vertical ? Rect{0, bodyStart, available, pos - bodyStart} : Rect{bodyStart, 0, pos - bodyStart, available};

    Size fs = fd ? fd->referenceSizeForFooter(cv, this, s) : footerSize_;
    double footerExtent = std::max(0.0, mainOf(fs));
    sec.footer = vertical ? Rect{0, pos, available, footerExtent} : Rect{pos, 0, footerExtent, available};
    pos += footerExtent;
    sections_.push_back(std::move(sec));
  }
  contentSize_ = vertical ? Size{available, pos} : Size{pos, available};
}

Rect CollectionViewFlowLayout::pinnedHeader(int section) const {
  const Section& sec = sections_[size_t(section)];
  Rect r = sec.header;
  CollectionView* cv = collectionView();
  if (!pinHeaders_ || !cv || r.isEmpty()) return r;
  if (direction_ == CollectionViewScrollDirection::Vertical) {
    double top = cv->contentOffset().y + cv->contentInset().top;
    double y = std::min(std::max(r.y(), top), sec.body.maxY() - r.height());
    r.origin.y = std::max(r.y(), y);
  } else {
    double left = cv->contentOffset().x + cv->contentInset().left;
    double x = std::min(std::max(r.x(), left), sec.body.maxX() - r.width());
    r.origin.x = std::max(r.x(), x);
  }
  return r;
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElements(const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> result;
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  double lo = vertical ? rect.minY() : rect.minX(), hi = vertical ? rect.maxY() : rect.maxX();
  auto supplement = [&](const char* kind, int s, const Rect& r, int z) {
    CollectionViewLayoutAttributes a;
    a.category = CollectionElementCategory::SupplementaryView;
    a.kind = kind;
    a.indexPath = {s, 0};
    a.frame = r;
    a.zIndex = z;
    result.push_back(std::move(a));
  };
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    double start = vertical ? sec.header.minY() : sec.header.minX();
    double end = vertical ? sec.footer.maxY() : sec.footer.maxX();
    if (start >= hi) break;
    if (end <= lo) continue;
    if (!sec.header.isEmpty()) {
      Rect h = pinnedHeader(int(s));
      if (h.intersects(rect)) supplement(kCollectionElementKindSectionHeader, int(s), h, pinHeaders_ ? 1024 : 0);
    }
    auto it = std::partition_point(sec.lines.begin(), sec.lines.end(), [&](const Line& l) { return l.start + l.extent <= lo; });
    for (; it != sec.lines.end() && it->start < hi; ++it) {
      for (int k = it->first; k < it->first + it->count; ++k) {
        const Rect& f = sec.items[size_t(k)];
        if (!f.intersects(rect)) continue;
        CollectionViewLayoutAttributes a;
        a.indexPath = {int(s), k};
        a.frame = f;
        result.push_back(std::move(a));
      }
    }
    if (!sec.footer.isEmpty() && sec.footer.intersects(rect))
      supplement(kCollectionElementKindSectionFooter, int(s), sec.footer, 0);
  }
  return result;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItem(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= int(sections_.size())) return std::nullopt;
  const Section& sec = sections_[size_t(ip.section)];
  if (ip.row < 0 || ip.row >= int(sec.items.size())) return std::nullopt;
  CollectionViewLayoutAttributes a;
  a.indexPath = ip;
  a.frame = sec.items[size_t(ip.row)];
  return a;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, IndexPath ip) const {
  if (ip.section < 0 || ip.section >= int(sections_.size())) return std::nullopt;
  const Section& sec = sections_[size_t(ip.section)];
  CollectionViewLayoutAttributes a;
  a.category = CollectionElementCategory::SupplementaryView;
  a.kind = kind;
  a.indexPath = {ip.section, 0};
  if (kind == kCollectionElementKindSectionHeader && !sec.header.isEmpty()) {
    a.frame = pinnedHeader(ip.section);
    a.zIndex = pinHeaders_ ? 1024 : 0;
    return a;
  }
  if (kind == kCollectionElementKindSectionFooter && !sec.footer.isEmpty()) {
    a.frame = sec.footer;
    return a;
  }
  return std::nullopt;
}

}  // namespace kit
