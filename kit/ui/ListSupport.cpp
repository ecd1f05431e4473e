/*
 * Supplies list views with shared helpers and with the placeholder shown when they have no rows.
 * The helpers measure a view from its constraints, translate row and section indexes across a
 * batch of changes, run slide and fade animations, and compute scroll offsets. EmptyDataSetHost
 * passes its list, row count and background to EmptyState, whose update asks the source for
 * content, inserts a container and adjusts scrolling. Its layout can then run again by itself,
 * using the content and offset kept from the last update.
 */
#include "kit/ui/ListSupport.h"

#include <algorithm>
#include <iterator>

#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

namespace kit::list_detail {

// Gives no value when no direct subview is placed by constraints, or when the fitted height is not
// positive, so the caller can tell "no answer" from a real height.
std::optional<double> constrainedHeight(View& view, double width) {
  const auto& subs = view.subviews();
  bool constrained = std::any_of(subs.begin(), subs.end(), [](const auto& v) {
    return !v->translatesAutoresizingMaskIntoConstraints();
  });
  if (!constrained) return std::nullopt;
  // The width is held as required while the height has only the fitting-size priority, so the
  // content decides the height.
  double h = view.systemLayoutSizeFittingSize({width, 0}, LayoutPriority::Required,
                                              LayoutPriority::FittingSizeLevel)
                 .height;
  if (h <= 0) return std::nullopt;
  return h;
}

// Deleted indexes use the old numbering and inserted ones the new. For old 3, deleted {1} and
// inserted {0, 3}: one deletion before it gives 2, the insertion at 0 makes it 3, and the one at 3
// makes it 4. The insertions must be visited in ascending order, which std::set provides, since
// each comparison uses the index shifted so far.
std::optional<int> mapIndex(int old, const std::set<int>& deleted, const std::set<int>& inserted) {
  if (deleted.count(old)) return std::nullopt;
  int n = old - int(std::distance(deleted.begin(), deleted.lower_bound(old)));
  for (int i : inserted)
    if (i <= n) ++n;
  return n;
}

// Deletions and reloads are keyed by the section's old index and insertions by its new one, so
// both are needed once sections have moved. A section without entries gives empty sets.
RowChanges BatchChanges::rowChanges(int oldSection, int newSection) const {
  RowChanges c;
  if (auto it = deletedRows.find(oldSection); it != deletedRows.end()) c.deleted = it->second;
  if (auto it = insertedRows.find(newSection); it != insertedRows.end()) c.inserted = it->second;
  if (auto it = reloadedRows.find(oldSection); it != reloadedRows.end()) c.reloaded = it->second;
  return c;
}

SectionMapping mapSections(const BatchChanges& changes, int oldCount) {
  SectionMapping m;
  m.map.resize(static_cast<size_t>(oldCount));
  for (int s = 0; s < oldCount; ++s)
    m.map[size_t(s)] = mapIndex(s, changes.deletedSections, changes.insertedSections);
  m.fresh = changes.insertedSections;
  // Reloads name old sections but fresh holds new indexes, hence the mapping: with an insertion at
  // 0, reloading section 1 marks 2. Reloads of deleted or out-of-range sections are dropped.
  for (int s : changes.reloadedSections)
    if (s >= 0 && s < oldCount && m.map[size_t(s)]) m.fresh.insert(*m.map[size_t(s)]);
  return m;
}

void slideFrom(View* view, const Rect& from, double duration) {
  Rect to = view->frame();
  if (to == from) return;
  // The start frame is applied outside any animation, so that the only movement seen is from there
  // to the final frame.
  View::performWithoutAnimation([&] { view->setFrame(from); });
  View::animate(duration, [view, to] { view->setFrame(to); });
}

void fadeIn(View* view, double duration) {
  View::performWithoutAnimation([&] { view->setAlpha(0); });
  View::animate(duration, [view] { view->setAlpha(1); });
}

// Works on one axis, for an item from lo to hi in a viewport of the given length. With lo 400, hi
// 500, length 300 and insets 20 and 10, Start gives 380, Center 450 - 20 - 135 = 295 and End 210.
// The result is not clamped to the content's range.
double alignedContentOffset(ScrollAlignment alignment, double lo, double hi, double length,
                            double insetLo, double insetHi) {
  switch (alignment) {
    case ScrollAlignment::Start:
      return lo - insetLo;
    case ScrollAlignment::Center:
      return (lo + hi) / 2 - insetLo - (length - insetLo - insetHi) / 2;
    case ScrollAlignment::End:
      return hi - length + insetHi;
  }
  return lo - insetLo;
}

}  // namespace kit::list_detail

// --- Empty state ---

namespace kit::list_detail {

namespace {
constexpr double kTitleMargin = 20;    // between the title and the list's sides
constexpr double kImageTitleGap = 11;  // between the image and the title
}  // namespace

EmptyState::EmptyState() = default;
EmptyState::~EmptyState() = default;

// The container is kept after hiding for reuse, so its existence alone does not mean that it is
// showing.
View* EmptyState::view() const {
  return container_ && container_->superview() ? container_.get() : nullptr;
}

void EmptyState::hide(ScrollView& list) {
  if (container_ && container_->superview() == &list) container_->removeFromSuperview();
  if (custom_) custom_->removeFromSuperview();
  custom_.reset();
  // Unless the owner changed it meanwhile, the list gets its own setting back.
  if (scrollEnabled_ && list.isScrollEnabled() == appliedScroll_)
    list.setScrollEnabled(*scrollEnabled_);
  // Clearing the saved value makes a second hide leave the scroll setting alone.
  scrollEnabled_.reset();
}

void EmptyState::update(ScrollView& list, long rows, View* background) {
  EmptyDataSetSource* src = source.get();
  EmptyDataSetDelegate* del = delegate.get();
  if (rows > 0 || !src || (del && !del->emptyDataSetShouldDisplay(&list))) {
    hide(list);
    return;
  }
  auto custom = src->customViewForEmptyDataSet(&list);
  // The source may have let the list go or given it rows meanwhile; it answers again next time.
  if ((src = source.get()) == nullptr) return;
  std::shared_ptr<const Image> image;
  std::optional<AttributedString> title;
  // A custom view replaces the image and title altogether, so the source is not asked for them.
  if (!custom) {
    image = src->imageForEmptyDataSet(&list);
    title = src->titleForEmptyDataSet(&list);
  }
  // Stored so that layout can place the content again without calling the source.
  offset_ = src->verticalOffsetForEmptyDataSet(&list);
  if (!custom && !image && !title) {
    hide(list);
    return;
  }

  if (!container_) {
    container_ = make<View>();
    auto imageView = make<ImageView>();
    auto label = make<Label>();
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::Center);
    container_->addSubview(imageView);
    container_->addSubview(label);
    image_ = imageView;
    title_ = label;
  }
  if (custom_ && custom_ != custom) custom_->removeFromSuperview();
  custom_ = custom;
  // The casts hold because image_ and title_ are filled above with exactly these types. When a
  // custom view is used both values are empty, so these two views are hidden behind it.
  auto* imageView = static_cast<ImageView*>(image_.get());
  auto* label = static_cast<Label*>(title_.get());
  imageView->setImage(image);
  imageView->setHidden(!image);
  label->setAttributedText(title);
  label->setHidden(!title);
  if (custom_) container_->addSubview(custom_);

  if (container_->superview() != &list) {
    // The container goes directly above the background, or behind all other subviews when the
    // background is null or not a direct subview.
    size_t index = 0;
    const auto& subviews = list.subviews();
    for (size_t i = 0; i < subviews.size(); ++i)
      if (subviews[i].get() == background) index = i + 1;
    list.insertSubview(container_, index);
  }
  bool allowScroll = del && del->emptyDataSetShouldAllowScroll(&list);
  // Saves the list's own setting the first time, or again if it was changed since the last update.
  // Otherwise the value read would be the one applied here: with scrolling on and false applied, a
  // second update must still remember true for hide to restore.
  if (!scrollEnabled_ || list.isScrollEnabled() != appliedScroll_)
    scrollEnabled_ = list.isScrollEnabled();
  // Without a delegate scrolling is off, and a delegate's consent does not switch on scrolling
  // that the list itself had off.
  appliedScroll_ = allowScroll && *scrollEnabled_;
  list.setScrollEnabled(appliedScroll_);
  layout(list);
}

void EmptyState::layout(ScrollView& list) {
  if (!view()) return;
  Size size = list.bounds().size;
  Rect frame{0, 0, size.width, size.height};
  if (container_->frame() != frame) container_->setFrame(frame);
  Point middle{size.width / 2, size.height / 2 + offset_};
  if (custom_) {
    Size own = custom_->bounds().size;
    // A custom view that has no size of its own fills the list.
    if (own.width <= 0 || own.height <= 0) own = size;
    custom_->setFrame({middle.x - own.width / 2, middle.y - own.height / 2, own.width, own.height});
    return;
  }
  auto* imageView = static_cast<ImageView*>(image_.get());
  auto* label = static_cast<Label*>(title_.get());
  Size imageSize = imageView->isHidden() ? Size{} : imageView->sizeThatFits({});
  Size titleSize;
  if (!label->isHidden()) {
    // Held at zero for lists narrower than both margins: a width of 30 would otherwise give -10.
    double width = std::max(0.0, size.width - 2 * kTitleMargin);
    titleSize = label->sizeThatFits({width, 0});
    titleSize.width = std::min(titleSize.width, width);
  }
  // The gap counts only when both parts have height, so a lone image or title is centred exactly.
  // With a 60 high image and a 20 high title in a list 400 high and no offset, the block is 91
  // high, the image starts at 154.5 and the title at 225.5.
  double gap = imageSize.height > 0 && titleSize.height > 0 ? kImageTitleGap : 0;
  double top = middle.y - (imageSize.height + gap + titleSize.height) / 2;
  imageView->setFrame({middle.x - imageSize.width / 2, top, imageSize.width, imageSize.height});
  label->setFrame({middle.x - titleSize.width / 2, top + imageSize.height + gap, titleSize.width,
                   titleSize.height});
}

}  // namespace kit::list_detail

namespace kit {

// The pointer is dereferenced at once and kept as a reference, so it must not be null and the list
// must outlive this host.
EmptyDataSetHost::EmptyDataSetHost(ScrollView* list)
    : list_(*list), empty_(std::make_unique<list_detail::EmptyState>()) {}

EmptyDataSetHost::~EmptyDataSetHost() = default;

EmptyDataSetSource* EmptyDataSetHost::emptyDataSetSource() const {
  return empty_->source.get();
}

// Storing a source does not refresh what is shown; that waits for the next update. The same holds
// for the delegate.
void EmptyDataSetHost::setEmptyDataSetSource(Weak<EmptyDataSetSource> source) {
  empty_->source = std::move(source);
}

EmptyDataSetDelegate* EmptyDataSetHost::emptyDataSetDelegate() const {
  return empty_->delegate.get();
}

void EmptyDataSetHost::setEmptyDataSetDelegate(Weak<EmptyDataSetDelegate> delegate) {
  empty_->delegate = std::move(delegate);
}

void EmptyDataSetHost::reloadEmptyDataSet() {
  // When this returns true the update is left out here.
  if (readPendingData()) return;
  updateEmptyDataSet();
}

View* EmptyDataSetHost::emptyDataSetView() const {
  return empty_->view();
}

void EmptyDataSetHost::updateEmptyDataSet() {
  // Holds a strong reference for the whole call, because the source's callbacks may release the
  // last other owner of the list while update is still using it.
  auto keep = list_.weak_from_this().lock();
  empty_->update(list_, emptyDataSetRowCount(), emptyDataSetBackground());
}

void EmptyDataSetHost::layoutEmptyDataSet() {
  empty_->layout(list_);
}

}  // namespace kit
