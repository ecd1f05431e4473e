/*
 * Builds the photo picker as a stack of screens: a table of albums, the photo grid of one album
 * and, for a square pick, a crop editor. The screens share one PickerSession, which holds the
 * mode, the picks and the caller's completions; whichever screen ends the picker goes through its
 * finish(), which dismisses the stack and reports a single time. Photos and thumbnails are decoded
 * by PhotoLibrary's workers and come back on the main queue, so their callbacks hold cells and
 * screens weakly and check what they find. The crop arithmetic at the end works on plain numbers,
 * apart from the views.
 */
#include "kit/services/PhotoPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kit/core/Log.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"

namespace kit {

namespace {

constexpr const char* kPickerCellId = "photoPickerCell";
constexpr const char* kAlbumCellId = "photoPickerAlbum";
constexpr int kPickerColumns = 4;
constexpr double kPickerGap = 2;
constexpr double kBadgeSide = 22;
constexpr double kCropBarHeight = 60;
const Color kPickerAccent = Color::rgb(254, 126, 0);
// What a cell shows until its thumbnail has been decoded.
const Color kThumbnailPlaceholder = Color::rgb(232, 232, 232);

// `format` must take exactly one size_t. A text longer than 63 bytes is cut there, which may fall
// inside a UTF-8 character.
std::string formatCount(const char* format, size_t n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// What one picker shares between its screens.
struct PickerSession {
  bool multiple = false;
  bool squareCrop = false;
  // Read in a multiple pick: toggle() refuses another photo once the list is this long.
  size_t maximum = 1;
  // The caller's own vector when it passed one, edited in place as photos are tapped; null in a
  // single pick.
  std::shared_ptr<std::vector<PickedPhoto>> selection;
  // A copy of the picks taken before the first screen is made, for cancel() to put back.
  std::vector<PickedPhoto> selectionAtStart;
  PhotoPicker::SingleCompletion single;
  PhotoPicker::MultipleCompletion many;
  // Weak, because the stack owns the screens and the screens own the session: a strong pointer
  // here would close a cycle and keep them alive.
  std::weak_ptr<NavigationController> stack;
  bool reported = false;

  // Dismisses the picker and reports once: when it is gone, or with `atOnce` as it starts to go
  // (a picked photo is shown by the caller under the picker sliding away, not after it).
  void finish(std::function<void()> report, bool atOnce = false) {
    // A second tap on Cancel or Done while the picker slides away ends here, and its report is
    // dropped.
    if (reported) return;
    // Set before dismissing or reporting, so that a report which calls back into the session
    // cannot start a second one.
    reported = true;
    auto nav = stack.lock();
    // Without a presenter (the stack is gone or was not presented) there is nothing to dismiss,
    // and the report runs at once below.
    ViewController* presenter = nav ? nav->presentingViewController() : nullptr;
    if (presenter && !atOnce) {
      presenter->dismissViewController(true, std::move(report));
      return;
    }
    if (presenter) presenter->dismissViewController(true, nullptr);
    if (report) report();
  }
  void cancel() {
    // Restores the contents, not the pointer: the caller holds the same vector and has to see its
    // old picks again.
    if (multiple && selection) *selection = selectionAtStart;
    // The completions are copied out so that the report, which runs after the dismissal, does not
    // depend on the session still being there.
    auto single_ = single;
    auto many_ = many;
    const bool isMultiple = multiple;
    finish([single_, many_, isMultiple] {
      if (isMultiple) {
        if (many_) many_(false);
      } else if (single_) {
        single_(nullptr, std::nullopt);
      }
    });
  }
};

std::shared_ptr<BarButtonItem> cancelItem(const std::shared_ptr<PickerSession>& session) {
  auto item = BarButtonItem::withTitle(PhotoPicker::kCancelTitle);
  // The button does not keep the session alive; a tap after the session is gone does nothing.
  std::weak_ptr<PickerSession> weak = session;
  item->setAction([weak](BarButtonItem*) {
    if (auto s = weak.lock()) s->cancel();
  });
  return item;
}

// ---- The crop editor ----

// The photo comes decoded on a worker at the size that covers the frame on the screen's pixels
// (a 12-megapixel photo would take the main thread for seconds at its own size); a spinner
// turns until it is there, and "选取" crops the square from that picture.
class PhotoCropController : public ViewController {
 public:
  PhotoCropController(std::shared_ptr<PickerSession> session, PickedPhoto photo)
      : session_(std::move(session)), photo_(std::move(photo)) {}

  void loadView() override {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color::black());
    root->setClipsToBounds(true);
    setView(root);
    // `image_` is still null here; imageArrived() fills the view later.
    imageView_ = std::make_shared<ImageView>(image_);
    // place() gives the view the photo's own proportions, so filling it distorts nothing.
    imageView_->setContentMode(ContentMode::ScaleToFill);
    root->addSubview(imageView_);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner_->startAnimating();
    root->addSubview(spinner_);
    frameView_ = std::make_shared<View>();
    // The frame lies over the photo and must not take the touches meant for panning and zooming.
    frameView_->setUserInteractionEnabled(false);
    frameView_->layer().borderWidth = 1;
    frameView_->layer().borderColor = Color::whiteColor();
    root->addSubview(frameView_);
    bar_ = std::make_shared<View>();
    bar_->setBackgroundColor(Color(0, 0, 0, 0.6));
    root->addSubview(bar_);
    cancel_ = Button::create();
    cancel_->setTitle(std::string(PhotoPicker::kCancelTitle), ControlState::Normal);
    cancel_->setTitleColor(Color::whiteColor(), ControlState::Normal);
    choose_ = Button::create();
    choose_->setTitle(std::string(PhotoPicker::kChooseTitle), ControlState::Normal);
    choose_->setTitleColor(Color::whiteColor(), ControlState::Normal);
    bar_->addSubview(cancel_);
    bar_->addSubview(choose_);
    // The handlers are kept by views this controller owns, so they refer back to it weakly.
    Weak<PhotoCropController> weak(this);
    // Goes back to the grid without ending the session, so another photo can be picked.
    cancel_->addTarget(
        this,
        [weak](Control*) {
          if (auto* self = weak.get())
            if (NavigationController* nav = self->navigationController())
              nav->popViewControllerAnimated(true);
        },
        ControlEvent::TouchUpInside);
    choose_->addTarget(
        this,
        [weak](Control*) {
          if (auto* self = weak.get()) self->choose();
        },
        ControlEvent::TouchUpInside);
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget(
        [weak](GestureRecognizer& g) {
          if (auto* self = weak.get()) self->panned(static_cast<PanGestureRecognizer&>(g));
        },
        this);
    root->addGestureRecognizer(pan);
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    pinch->addTarget(
        [weak](GestureRecognizer& g) {
          if (auto* self = weak.get()) self->pinched(static_cast<PinchGestureRecognizer&>(g));
        },
        this);
    root->addGestureRecognizer(pinch);
    // The frame is as wide as the view, so a square of the screen's pixel width is all it can show
    // unzoomed: at 750 pixels, a 4000 × 3000 photo is needed at 1000 × 750.
    const double side = PhotoLibrary::screenPixelSize().width;
    // The editor may be popped before the photo is decoded; the weak reference then makes the
    // callback do nothing.
    PhotoLibrary::shared().loadImage(
        photo_.path, {side, side}, DownscaleMode::AspectFill,
        [weak](std::shared_ptr<Image> image) {
          if (auto* self = weak.get()) self->imageArrived(std::move(image));
        });
  }

  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    if (NavigationController* nav = navigationController())
      nav->setNavigationBarHidden(true, animated);
  }
  // Brings the bar back however the editor is left, as the grid below has its title and buttons
  // there.
  void viewWillDisappear(bool animated) override {
    ViewController::viewWillDisappear(animated);
    if (NavigationController* nav = navigationController())
      nav->setNavigationBarHidden(false, animated);
  }

  void viewDidLayoutSubviews() override {
    ViewController::viewDidLayoutSubviews();
    const Size size = view()->bounds().size;
    const double side = size.width;
    // A square of the view's full width, centred vertically: in a view of 375 × 667 it starts at y
    // = 146.
    frame_ = {0, (size.height - side) / 2, side, side};
    frameView_->setFrame(frame_);
    bar_->setFrame({0, size.height - kCropBarHeight, size.width, kCropBarHeight});
    cancel_->setFrame({10, 0, 80, kCropBarHeight});
    choose_->setFrame({size.width - 90, 0, 80, kCropBarHeight});
    spinner_->setCenter({size.width / 2, size.height / 2});
    // The first placement needs both the photo and a laid-out view, which may come in either
    // order. It happens once, so that later layouts do not throw away the user's pan and zoom.
    if (!placed_ && image_ && side > 0) {
      placed_ = true;
      const Size img = image_->size();
      // The larger ratio makes the shorter side just fill the frame: for a frame of 375 and a
      // photo of 1000 × 750, max(0.375, 0.5) = 0.5 shows it at 500 × 375. The inner max keeps an
      // empty size from dividing by zero.
      baseScale_ = std::max(side / std::max(img.width, 1.0), side / std::max(img.height, 1.0));
      // Centres the photo on the frame; in the same example x is (375 − 500) / 2 = −62.5 and y is
      // the frame's own.
      origin_ = {frame_.origin.x + (side - img.width * baseScale_) / 2,
                 frame_.origin.y + (side - img.height * baseScale_) / 2};
      place();
    }
  }

  // The square the frame covers now, in the photo's points.
  PhotoPicker::CropRect currentCrop() const {
    const Size img = image_ ? image_->size() : Size{};
    return PhotoPicker::cropRectFor(img.width, img.height, baseScale_ * zoom_, origin_.x, origin_.y,
                                    frame_.origin.x, frame_.origin.y, frame_.size.width);
  }

 private:
  void imageArrived(std::shared_ptr<Image> image) {
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    if (!image) {
      log(LogLevel::Error, "PhotoPicker: %s is no readable photo", photo_.fileName.c_str());
      // There is nothing to crop, so the user is taken back to the grid, with the session still
      // open.
      if (NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
      return;
    }
    image_ = std::move(image);
    imageView_->setImage(image_);
    // Placing is left to the layout pass, where the frame's position is known.
    view()->setNeedsLayout();
  }

  double scale() const { return baseScale_ * zoom_; }

  // Keeps the frame covered: the photo's edges never come inside it.
  void clampOrigin() {
    // Needs `image_`; the callers check it first. The photo is at least as large as the frame,
    // since the zoom does not go below 1, so the two limits cannot cross. With a frame from 0 to
    // 375 and a photo 500 wide, x stays between 375 − 500 = −125 and 0.
    const Size img = image_->size();
    const double w = img.width * scale(), h = img.height * scale();
    origin_.x = std::min(frame_.origin.x, std::max(frame_.maxX() - w, origin_.x));
    origin_.y = std::min(frame_.origin.y, std::max(frame_.maxY() - h, origin_.y));
  }
  void place() {
    clampOrigin();
    const Size img = image_->size();
    imageView_->setFrame({origin_.x, origin_.y, img.width * scale(), img.height * scale()});
  }

  void panned(PanGestureRecognizer& pan) {
    if (!image_) return;
    Point t = pan.translationInView(view().get());
    origin_.x += t.x;
    origin_.y += t.y;
    // Zeroed after use, so that the next call brings just the movement since this one; otherwise
    // earlier movement would be added again.
    pan.setTranslation({0, 0}, view().get());
    place();
  }

  void pinched(PinchGestureRecognizer& pinch) {
    if (!image_) return;
    // Read before the zoom changes, as the ratio below needs the old scale.
    const double before = scale();
    // Zoom 1 is the scale at which the photo just covers the frame, so anything smaller would bare
    // the background.
    zoom_ = std::clamp(zoom_ * pinch.scale(), 1.0, PhotoPicker::kMaxZoom);
    // As with the pan, the next call then brings just the change since this one.
    pinch.setScale(1);
    // Zoom about the frame's centre.
    const Point c{frame_.midX(), frame_.midY()};
    // Taken from the clamped zoom rather than the gesture: at either limit k is 1 and the photo
    // stays put.
    const double k = scale() / before;
    // Stretches the distance from the centre to the photo's corner by k, which leaves the point
    // under the centre where it was. With c.x = 187.5, an origin of −62.5 and k = 2, the new x is
    // 187.5 − 250 × 2 = −312.5.
    origin_ = {c.x - (c.x - origin_.x) * k, c.y - (c.y - origin_.y) * k};
    place();
  }

  void choose() {
    // A tap before the photo has arrived does nothing.
    if (!image_) return;
    auto cropped = PhotoPicker::croppedImage(*image_, currentCrop());
    auto session = session_;
    auto photo = photo_;
    // Reports as the dismissal starts, so the crop is made beforehand. The report holds the
    // session itself, as it reads the completion from it.
    session->finish(
        [session, cropped, photo] {
          if (session->single) session->single(cropped, photo);
        },
        true);
  }

  std::shared_ptr<PickerSession> session_;
  std::shared_ptr<Image> image_;
  PickedPhoto photo_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::shared_ptr<View> frameView_;
  std::shared_ptr<View> bar_;
  std::shared_ptr<Button> cancel_;
  std::shared_ptr<Button> choose_;
  // The crop square, in the view's coordinates.
  Rect frame_;
  // The photo's top left corner, in the view's coordinates; it lies at or beyond the frame's
  // corner once clamped.
  Point origin_;
  // View points per photo point at which the photo just covers the frame.
  double baseScale_ = 1;
  // The user's factor on top of `baseScale_`, from 1 to kMaxZoom.
  double zoom_ = 1;
  bool placed_ = false;
};

// ---- The grid of one album ----

class PhotoPickerCell : public CollectionViewCell {
 public:
  PhotoPickerCell() {
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    imageView->setBackgroundColor(kThumbnailPlaceholder);
    contentView()->addSubview(imageView);
    badge = std::make_shared<Label>();
    badge->setTextAlignment(TextAlignment::Center);
    badge->setTextColor(Color::whiteColor());
    badge->setFont(Font::systemFont(13));
    // Half the side, which turns the square label into a disc.
    badge->layer().cornerRadius = kBadgeSide / 2;
    badge->layer().masksToBounds = true;
    badge->layer().borderWidth = 1.5;
    badge->layer().borderColor = Color::whiteColor();
    contentView()->addSubview(badge);
  }
  void layoutSubviews() override {
    CollectionViewCell::layoutSubviews();
    const Size size = contentView()->bounds().size;
    imageView->setFrame({0, 0, size.width, size.height});
    badge->setFrame({size.width - kBadgeSide - 4, 4, kBadgeSide, kBadgeSide});
  }
  // 0: not picked (an empty ring, or none in a single pick).
  void setNumber(size_t number, bool multiple) {
    badge->setHidden(!multiple);
    badge->setText(number ? std::to_string(number) : std::string());
    badge->setBackgroundColor(number ? kPickerAccent : Color(0, 0, 0, 0.2));
  }
  // Binds the cell to the photo `url` (empty: none): a thumbnail still on its way for the photo
  // it showed before is not wanted any more.
  void bind(const std::string& url) {
    // Binding the same photo again leaves its load running.
    if (url == assetURL) return;
    assetURL = url;
    if (thumbnailLoad) PhotoLibrary::shared().cancelThumbnailLoad(thumbnailLoad);
    thumbnailLoad = 0;
  }
  ~PhotoPickerCell() override {
    // cancelThumbnailLoad() belongs to the main thread, so cells have to be destroyed there too.
    if (thumbnailLoad) PhotoLibrary::shared().cancelThumbnailLoad(thumbnailLoad);
  }
  std::shared_ptr<ImageView> imageView;
  std::shared_ptr<Label> badge;
  std::string assetURL;  // of the photo the cell shows (its thumbnail may still be on its way)
  uint64_t thumbnailLoad = 0;  // the load of that thumbnail while it is on its way
};

class PhotoGridController : public ViewController,
                            public CollectionViewDataSource,
                            public CollectionViewDelegate {
 public:
  PhotoGridController(std::shared_ptr<PickerSession> session, PhotoLibrary::Group group)
      : session_(std::move(session)), group_(std::move(group)) {
    // The album is read once, here: files put into it later show when its grid is opened again.
    // Keeping just the photos lets an item's index serve directly as an index into `assets_`.
    for (auto& asset : PhotoLibrary::shared().assetsOfGroup(group_))
      if (asset.type == PhotoLibrary::AssetType::Photo) assets_.push_back(asset);
    navigationItem().setTitle(group_.isCameraRoll ? std::string(PhotoPicker::kAlbumsTitle)
                                                  : group_.name);
    navigationItem().setRightBarButtonItem(cancelItem(session_));
  }

  void loadView() override {
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(kPickerGap);
    layout->setMinimumLineSpacing(kPickerGap);
    grid_ = std::make_shared<CollectionView>(Rect{}, layout);
    layout_ = layout;
    grid_->setBackgroundColor(Color::whiteColor());
    grid_->registerClass<PhotoPickerCell>(kPickerCellId);
    grid_->setDataSource(Weak<CollectionViewDataSource>(this));
    grid_->setDelegate(Weak<CollectionViewDelegate>(this));
    setView(grid_);
    // A multiple pick gets a Done button beside Cancel, replacing the lone item set in the
    // constructor. Done reports just `true`: the picks are already in the shared vector.
    if (session_->multiple) {
      toolbarDone_ = BarButtonItem::withTitle(formatCount(PhotoPicker::kDoneFormat, 0));
      toolbarDone_->setTintColor(kPickerAccent);
      std::weak_ptr<PickerSession> weak = session_;
      toolbarDone_->setAction([weak](BarButtonItem*) {
        if (auto s = weak.lock()) {
          auto many = s->many;
          s->finish([many] {
            if (many) many(true);
          });
        }
      });
      navigationItem().setRightBarButtonItems({toolbarDone_, cancelItem(session_)});
      // Shows the count of picks the caller passed in, and disables Done when there are none.
      updateDone();
    }
  }

  void viewDidLayoutSubviews() override {
    ViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width;
    // Rounded down so that four cells and three gaps fit in a row: at a width of 375, (375 − 6) /
    // 4 = 92.25 gives 92. Rounding up could push the fourth cell to the next row.
    const double side = std::floor((width - kPickerGap * (kPickerColumns - 1)) / kPickerColumns);
    // Reloads when the side has changed and not in every layout pass.
    if (side > 0 && side != itemSide_) {
      itemSide_ = side;
      layout_->setItemSize({side, side});
      grid_->reloadData();
    }
  }

  const std::vector<PhotoLibrary::Asset>& assets() const { return assets_; }

  // The last row is filled up with empty cells, so that a short row stays on the left.
  int numberOfItems(CollectionView*, int) override {
    // Rounds up to whole rows of four: 10 photos give (10 + 3) / 4 = 3 rows, so 12 items; an empty
    // album gives 0.
    return int((assets_.size() + kPickerColumns - 1) / kPickerColumns * kPickerColumns);
  }

  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView* view,
                                                  IndexPath indexPath) override {
    auto cell = view->dequeueReusableCell<PhotoPickerCell>(kPickerCellId, indexPath);
    if (size_t(indexPath.item()) >= assets_.size()) {
      // A filler cell may be a reused one, so its pending load is withdrawn and its picture and
      // badge are removed.
      cell->bind({});
      cell->imageView->setImage(nullptr);
      cell->imageView->setHidden(true);
      cell->badge->setHidden(true);
      return cell;
    }
    const auto& asset = assets_[size_t(indexPath.item())];
    // Before the first layout the side is not known yet, and a quarter of the width stands in.
    const double side = itemSide_ > 0 ? itemSide_ : view->bounds().size.width / kPickerColumns;
    // The cell may have served as a filler, which hides its picture.
    cell->imageView->setHidden(false);
    cell->setNumber(numberOf(asset), session_->multiple);
    // The cell already shows this photo or waits for it, so the new badge was all it needed; the
    // reload after a tap thus neither blinks nor starts loads again. A photo whose load gave no
    // image falls through and is tried once more.
    if (cell->assetURL == asset.url && (cell->imageView->image() || cell->thumbnailLoad))
      return cell;
    cell->bind(asset.url);
    // Thumbnails are decoded on workers; the cell shows its placeholder until its one arrives.
    PhotoLibrary& library = PhotoLibrary::shared();
    // A kept thumbnail is set right away, without a moment of placeholder.
    if (auto kept = library.cachedThumbnail(asset, side)) {
      cell->imageView->setImage(kept);
      return cell;
    }
    // Clears the picture of the photo the reused cell showed before.
    cell->imageView->setImage(nullptr);
    Weak<PhotoPickerCell> weakCell(cell.get());
    // Storing the number after the call is sound because the completion does not run inside
    // loadThumbnail(); if it did, this would mark a finished load as pending. The URL check in the
    // callback keeps a thumbnail out of a cell that has since been bound to another photo.
    cell->thumbnailLoad = library.loadThumbnail(
        asset, side, [weakCell, url = asset.url](std::shared_ptr<Image> image) {
          if (auto* target = weakCell.get(); target && target->assetURL == url) {
            target->thumbnailLoad = 0;
            target->imageView->setImage(std::move(image));
          }
        });
    return cell;
  }

  void didSelectItem(CollectionView* view, IndexPath indexPath) override {
    // The badge marks a pick, so the grid's own selection is dropped at once.
    view->deselectItem(indexPath, false);
    if (size_t(indexPath.item()) >= assets_.size()) return;
    const auto& asset = assets_[size_t(indexPath.item())];
    PickedPhoto photo{group_.url, asset.url, asset.fileName, asset.path};
    if (session_->multiple) {
      toggle(photo);
      return;
    }
    if (session_->squareCrop) {
      if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<PhotoCropController>(session_, photo), true);
      return;
    }
    // The whole photo, at its own size, decoded on a worker; taps meanwhile start nothing.
    if (decoding_) return;
    decoding_ = true;
    // Held strongly, so the completion can still be reached when the decode ends. If the picker
    // was cancelled meanwhile, finish() finds the session reported and drops the photo.
    auto session = session_;
    Weak<PhotoGridController> weak(this);
    constexpr double kWhole = std::numeric_limits<double>::infinity();
    PhotoLibrary::shared().loadImage(
        asset.path, {kWhole, kWhole}, DownscaleMode::AspectFit,
        [weak, session, photo](std::shared_ptr<Image> image) {
          if (auto* self = weak.get()) self->decoding_ = false;
          // The picker stays open, and as `decoding_` is already cleared the user can tap another
          // photo.
          if (!image) {
            log(LogLevel::Error, "PhotoPicker: %s is no readable photo", photo.fileName.c_str());
            return;
          }
          session->finish(
              [session, image, photo] {
                if (session->single) session->single(image, photo);
              },
              true);
        });
  }

 private:
  // The photo's place in the order of picking, counted from 1 for the badge; 0 when it is not
  // picked. Photos are matched by asset URL.
  size_t numberOf(const PhotoLibrary::Asset& asset) const {
    if (!session_->selection) return 0;
    const auto& list = *session_->selection;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].assetURL == asset.url) return i + 1;
    return 0;
  }

  void toggle(const PickedPhoto& photo) {
    // Reached in a multiple pick alone, where multiplePicker() has made sure there is a vector.
    auto& list = *session_->selection;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const PickedPhoto& p) { return p.assetURL == photo.assetURL; });
    if (it != list.end()) {
      // The picks after it move up: with A, B, C picked, removing A turns B into 1 and C into 2.
      list.erase(it);
    } else if (list.size() >= session_->maximum) {
      // The list is full: the user is told the limit and the selection stays as it was.
      auto alert =
          AlertController::create(formatCount(PhotoPicker::kTooManyFormat, session_->maximum), "",
                                  AlertControllerStyle::Alert);
      alert->addAction({PhotoPicker::kConfirmTitle, AlertActionStyle::Cancel, nullptr});
      presentViewController(alert, true);
      return;
    } else {
      list.push_back(photo);
    }
    // One tap can renumber several cells, so the whole grid is bound again.
    grid_->reloadData();
    updateDone();
  }

  void updateDone() {
    // A single pick has no Done button.
    if (!toolbarDone_) return;
    const size_t n = session_->selection ? session_->selection->size() : 0;
    toolbarDone_->setTitle(formatCount(PhotoPicker::kDoneFormat, n));
    toolbarDone_->setEnabled(n > 0);
  }

  std::shared_ptr<PickerSession> session_;
  PhotoLibrary::Group group_;
  std::vector<PhotoLibrary::Asset> assets_;
  std::shared_ptr<CollectionView> grid_;
  std::shared_ptr<CollectionViewFlowLayout> layout_;
  std::shared_ptr<BarButtonItem> toolbarDone_;
  // In points; 0 until the first layout.
  double itemSide_ = 0;
  bool decoding_ = false;  // a single pick's photo is being decoded
};

// ---- The albums ----

class PhotoAlbumsController : public ViewController,
                              public TableViewDataSource,
                              public TableViewDelegate {
 public:
  explicit PhotoAlbumsController(std::shared_ptr<PickerSession> session)
      : session_(std::move(session)) {
    navigationItem().setTitle(PhotoPicker::kAlbumsTitle);
    navigationItem().setRightBarButtonItem(cancelItem(session_));
    Error error;
    // Read once, here. On failure the list stays empty: the table has no rows and openFirstAlbum()
    // opens nothing, but Cancel still works.
    if (auto groups = PhotoLibrary::shared().enumerateGroups(&error))
      groups_ = *groups;
    else
      log(LogLevel::Error, "PhotoPicker: the library cannot be read: %s", error.message.c_str());
  }

  void loadView() override {
    table_ = std::make_shared<TableView>(Rect{}, TableViewStyle::Plain);
    table_->setRowHeight(56);
    table_->setDataSource(Weak<TableViewDataSource>(this));
    table_->setDelegate(Weak<TableViewDelegate>(this));
    setView(table_);
  }

  // The camera roll's grid comes up at once, as on the phone.
  void openFirstAlbum() {
    // The first group is the camera roll. It is pushed without animation on top of the table, so
    // going back from it leads to the albums.
    if (!groups_.empty()) open(groups_.front(), false);
  }

  int numberOfRows(TableView*, int) override { return int(groups_.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath indexPath) override {
    auto cell = table->dequeueReusableCell(kAlbumCellId);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kAlbumCellId);
    const auto& group = groups_[size_t(indexPath.row)];
    // Counts what the grid would show, leaving out videos and unknown files. The folder is listed
    // again each time a row is asked for, on the calling thread.
    size_t photos = 0;
    for (auto& asset : PhotoLibrary::shared().assetsOfGroup(group))
      if (asset.type == PhotoLibrary::AssetType::Photo) ++photos;
    cell->textLabel()->setText(
        (group.isCameraRoll ? std::string(PhotoPicker::kAlbumsTitle) : group.name) + " (" +
        std::to_string(photos) + ")");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  void didSelectRow(TableView* table, IndexPath indexPath) override {
    table->deselectRow(indexPath, true);
    open(groups_[size_t(indexPath.row)], true);
  }

 private:
  void open(const PhotoLibrary::Group& group, bool animated) {
    if (NavigationController* nav = navigationController())
      nav->pushViewController(std::make_shared<PhotoGridController>(session_, group), animated);
  }

  std::shared_ptr<PickerSession> session_;
  std::vector<PhotoLibrary::Group> groups_;
  std::shared_ptr<TableView> table_;
};

std::shared_ptr<NavigationController> makePicker(const std::shared_ptr<PickerSession>& session) {
  auto albums = std::make_shared<PhotoAlbumsController>(session);
  auto nav = std::make_shared<NavigationController>(albums);
  // Set before the picker is handed out, as finish() finds the presenter through it. The screens
  // hold the session strongly, so it lives as long as they do.
  session->stack = nav;
  // Has to follow the creation of the stack: open() pushes onto the navigation controller and does
  // nothing without one.
  albums->openFirstAlbum();
  return nav;
}

}  // namespace

std::shared_ptr<NavigationController> PhotoPicker::singlePicker(bool squareCrop,
                                                                SingleCompletion completion) {
  // `selection` stays null in this mode, which numberOf() and cancel() allow for.
  auto session = std::make_shared<PickerSession>();
  session->squareCrop = squareCrop;
  session->single = std::move(completion);
  return makePicker(session);
}

std::shared_ptr<NavigationController> PhotoPicker::multiplePicker(
    size_t maximum, std::shared_ptr<std::vector<PickedPhoto>> selection,
    MultipleCompletion completion) {
  auto session = std::make_shared<PickerSession>();
  session->multiple = true;
  session->maximum = maximum;
  // A null selection is replaced by an empty vector, so that toggle() and the copy below can
  // dereference it.
  session->selection =
      selection ? std::move(selection) : std::make_shared<std::vector<PickedPhoto>>();
  session->selectionAtStart = *session->selection;
  session->many = std::move(completion);
  return makePicker(session);
}

PhotoPicker::CropRect PhotoPicker::cropRectFor(double imageWidth, double imageHeight,
                                               double displayScale, double imageOriginX,
                                               double imageOriginY, double frameX, double frameY,
                                               double frameSide) {
  // Turns the frame from view coordinates into photo points: subtract the photo's origin, divide
  // by the scale. For a photo of 1000 × 750 at scale 0.5 with its x at −62.5 and a frame of 375 at
  // x = 0, the side is 375 / 0.5 = 750 and x is 62.5 / 0.5 = 125.
  CropRect crop;
  // Guards the divisions below; the crop is returned as constructed.
  if (displayScale <= 0) return crop;
  // Capped by the photo's shorter side, which also keeps the upper limits below from going under
  // 0, as std::clamp needs its limits in order.
  crop.side = std::min({frameSide / displayScale, imageWidth, imageHeight});
  crop.x = std::clamp((frameX - imageOriginX) / displayScale, 0.0, imageWidth - crop.side);
  crop.y = std::clamp((frameY - imageOriginY) / displayScale, 0.0, imageHeight - crop.side);
  return crop;
}

std::shared_ptr<Image> PhotoPicker::croppedImage(const Image& image, const CropRect& crop) {
  // An empty crop gives no image, and the division by its side below is avoided.
  if (crop.side <= 0) return nullptr;
  // At the photo's own pixels: the square's side in pixels.
  const double pixelsPerPoint = image.scale();
  // Whole pixels, and at least one: a side of 100.4 points at scale 1 becomes 100.
  const double side = std::max(1.0, std::round(crop.side * pixelsPerPoint));
  auto context = GraphicsContext::bitmap({side, side}, 1);
  // Uses the rounded side, so the crop fills the bitmap exactly: 100 / 100.4 shrinks it slightly
  // instead of cutting its edge.
  const double k = side / crop.side;
  const Size size = image.size();
  // Draws the whole photo, shifted so that the crop's corner lands at 0, 0; the bitmap's edges cut
  // off the rest.
  context->drawImage(image, {-crop.x * k, -crop.y * k, size.width * k, size.height * k});
  return context->makeImage();
}

}  // namespace kit
