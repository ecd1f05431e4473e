#include "topics/RQBrandViewController.h"

#include <any>
#include <functional>
#include <map>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "records/PXMMovieModel.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicModel.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

const kit::Color kGridBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kGridBarLine = kit::Color::rgb(203, 203, 203);
// Tile types: video tiles (2, section type 1) and brand tiles (3, section type 6).
constexpr int64_t kGridVideoTile = 2;
constexpr int64_t kGridTopicTile = 3;
constexpr int64_t kGridVideoTopicType = 1;
constexpr int64_t kGridBrandTopicType = 6;
// The height ratio of the page type's default tile.
constexpr int64_t kGridTopicsDefault = 3;
constexpr int64_t kGridVideosDefault = 7;

}  // namespace

std::shared_ptr<RQBrandViewController> RQBrandViewController::brandVCWithModel(
    std::shared_ptr<RQTopicModel> model) {
  return kit::make<RQBrandViewController>(std::move(model));
}

void RQBrandViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQBrandViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        using namespace RQTopicPageSupport;
        auto section = std::make_shared<RQTopicModel>();
        section->setTopic_id(args.text({kArgId, "topic_id"}));
        section->setTitle(args.text({kArgTitle, "name"}));
        // The grid reads only how many videos the section holds.
        section->setVideos(std::vector<std::shared_ptr<PXMMovieModel>>(
            args.count(kArgVideoCount, false), std::make_shared<PXMMovieModel>()));
        auto grid = brandVCWithModel(section);
        grid->setPageType(args.integer(kArgPageType, kPageTypeTopics));
        grid->setCellType(args.integer(kArgCellType, 0));
        grid->setShowTitle(section->title());
        return grid;
      });
}

RQBrandViewController::RQBrandViewController(std::shared_ptr<RQTopicModel> model)
    : topicModel_(std::move(model)) {}

RQBrandViewController::~RQBrandViewController() = default;

void RQBrandViewController::setShowTitle(std::optional<std::string> title) {
  showTitle_ = std::move(title);
  setTitle(showTitle_.value_or(""));
}

bool RQBrandViewController::listsVideos() const {
  return pageType_ == kPageTypeVideos || pageType_ == kPageTypeVideosToo;
}

kit::CollectionView* RQBrandViewController::collectionView() {
  if (!collectionView_)
    collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                                  .lineSpacing = 0,
                                  .itemSpacing = kItemSpacing,
                                  .sectionInset = kit::EdgeInsets{kTopInset, 0, 0, 0},
                                  .dataSource = this,
                                  .delegate = this,
                                  .showsVerticalIndicator = false,
                                  .constrained = true}
                          .make(&flowLayout_);
  return collectionView_.get();
}

void RQBrandViewController::loadView() {
  PXMBaseViewController::loadView();
  collectionView();
  view()->addSubview(collectionView_);
  std::map<std::string, kit::View*> views{{"_collectionView", collectionView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|[_collectionView]|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|[_collectionView]|", {}, views));
}

void RQBrandViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setTitle(showTitle_.value_or(""));
  paging_.setPageIndex(1);
  configCollectionView();
  loadData();
  prepareForRefresh();
}

void RQBrandViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, kit::Image::named(kNavImageName));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kGridBarLine);
  }
  collectionView()->reloadData();
}

void RQBrandViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

void RQBrandViewController::configCollectionView() {
  kit::CollectionView* grid = collectionView();
  grid->setBackgroundColor(kGridBackground);
  grid->registerClass<RQBrandCollectionViewCell>(kReuseIdentifier);
}

void RQBrandViewController::prepareForRefresh() {
  if (!topicModel_ || !topicModel_->topic_id()) return;
  kit::Weak<RQBrandViewController> weak(this);
  paging_.request = [weak](int64_t page, PXMPagedList<Item>::Reply reply) {
    if (auto* self = weak.get()) self->request(page, std::move(reply));
  };
  paging_.append = [weak](std::vector<Item> records, int64_t) {
    if (auto* self = weak.get())
      self->dataSources_.insert(self->dataSources_.end(), records.begin(), records.end());
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome) {
    if (auto* self = weak.get()) self->collectionView()->reloadData();
  };
  paging_.installFooter(*collectionView());
}

// --- Loading -----------------------------------------------------------------------------------

json RQBrandViewController::requestKeys(int64_t page) const {
  json keys = {{"page", page}, {"topic_id", topicModel_->topic_id().value_or("")}};
  if (listsVideos()) {
    keys["type"] = 1;
    keys["start_position"] = int64_t(topicModel_->videos().size());
  }
  return keys;
}

void RQBrandViewController::request(
    int64_t page, std::function<void(std::vector<Item>, std::optional<kit::Error>)> done) {
  const bool videos = listsVideos();
  auto completion = [videos, done = std::move(done)](PXMContent content,
                                                     std::optional<kit::Error> error) {
    std::vector<Item> records;
    if (!error && content && content->is_array()) {
      if (videos)
        for (auto& video : PXMMovieModel::jsonMapper().makeList(*content))
          records.emplace_back(std::move(video));
      else
        for (auto& topic : RQTopicBrandModel::jsonMapper().makeList(*content))
          records.emplace_back(std::move(topic));
    }
    done(std::move(records), std::move(error));
  };
  if (videos)
    PXMDBToNetManager::getNewVideoMoreList(requestKeys(page), std::move(completion));
  else
    PXMDBToNetManager::getBrandMoreList(requestKeys(page), std::move(completion));
}

void RQBrandViewController::loadData() {
  paging_.setPageIndex(1);
  if (!topicModel_ || !topicModel_->topic_id()) {
    UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
    return;
  }
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  dataSources_.clear();
  kit::Weak<RQBrandViewController> weak(this);
  request(1, [weak](std::vector<Item> records, std::optional<kit::Error> error) {
    auto* self = weak.get();
    if (!self) return;
    if (error) {
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
    } else {
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
      if (!records.empty()) self->paging_.reopen();
      self->dataSources_.insert(self->dataSources_.end(), records.begin(), records.end());
      self->paging_.advance();
    }
    self->collectionView()->reloadData();
  });
}

// --- Tiles -------------------------------------------------------------------------------------

kit::Size RQBrandViewController::tileSize(double screenWidth) const {
  const double w = (screenWidth - kItemSpacing) / 2 - 0.25;
  int64_t type = cellType_;
  if (type == 0) type = pageType_ == kPageTypeTopics ? kGridTopicsDefault : kGridVideosDefault;
  return {w,
          w * RQBrandCollectionViewCell::brandSmallTypeCellScaleWithBootomViewWithTypicType(type)};
}

kit::Size RQBrandViewController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                             kit::IndexPath) {
  return tileSize(kit::Screen::main().bounds().width());
}

std::shared_ptr<kit::CollectionViewCell> RQBrandViewController::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  auto tile = view->dequeueReusableCell<RQBrandCollectionViewCell>(kReuseIdentifier, indexPath);
  if (listsVideos()) {
    tile->setCellType(kGridVideoTile);
    tile->setTopicType(kGridVideoTopicType);
  } else {
    tile->setCellType(kGridTopicTile);
    tile->setTopicType(kGridBrandTopicType);
  }
  return tile;
}

void RQBrandViewController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                            kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(cell);
  if (!tile || size_t(indexPath.item()) >= dataSources_.size()) return;
  std::visit([tile](const auto& record) { tile->setModel(std::any(record)); },
             dataSources_[size_t(indexPath.item())]);
  kit::Weak<RQBrandViewController> weak(this);
  // The tile hands back the record it shows (its model is the tile cell's std::any).
  tile->setClickCallBackBlock([weak](const std::any& record, int64_t) {
    auto* self = weak.get();
    if (!self) return;
    if (const auto* brand = std::any_cast<std::shared_ptr<RQTopicBrandModel>>(&record))
      self->tapRecord(*brand);
    else if (const auto* video = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record))
      self->tapRecord(*video);
  });
}

void RQBrandViewController::tapRecord(const Item& record) {
  if (const auto* brand = std::get_if<std::shared_ptr<RQTopicBrandModel>>(&record)) {
    const int64_t kind = kit::integerValue((*brand)->template_type().value_or(""));
    if (kind == 2)
      RQTopicPageSupport::push(
          *this,
          RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(*brand));
    else if (kind == 1)
      RQTopicPageSupport::push(*this,
                               RQTopicCustomViewController::brandOneVCWithBrandModel(*brand));
    return;
  }
  const auto* video = std::get_if<std::shared_ptr<PXMMovieModel>>(&record);
  if (!video) return;
  size_t at = dataSources_.size();
  for (size_t i = 0; i < dataSources_.size(); ++i) {
    const auto* other = std::get_if<std::shared_ptr<PXMMovieModel>>(&dataSources_[i]);
    if (other && *other == *video) {
      at = i;
      break;
    }
  }
  std::vector<std::shared_ptr<PXMMovieModel>> following;
  for (size_t i = at + 1; i < dataSources_.size(); ++i)
    if (const auto* next = std::get_if<std::shared_ptr<PXMMovieModel>>(&dataSources_[i]))
      following.push_back(*next);
  if (!following.empty())
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(std::move(following));
  RQTopicPageSupport::push(*this, PXMVideoDetailController::videoDetailVCWithModel(*video));
}
