#include "topics/RQTopicCustomViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "kit/core/JsonMapper.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "records/RQTopicGroupModel.h"
#include "topics/RQBigThemeCell.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicBrandHomePageModel.h"
#include "topics/RQTopicBrandTemplateOneController.h"
#include "topics/RQTopicCustomHomePageModel.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

constexpr int64_t kCustomHeadType = 5;
constexpr int64_t kBrandHeadType = 6;

}  // namespace

std::shared_ptr<RQTopicCustomViewController> RQTopicCustomViewController::customVCWithCustomModel(
    std::shared_ptr<RQTopicCustomModel> model) {
  auto page = kit::make<RQTopicCustomViewController>();
  page->setCustomModel(std::move(model));
  return page;
}

std::shared_ptr<RQTopicCustomViewController> RQTopicCustomViewController::brandOneVCWithBrandModel(
    std::shared_ptr<RQTopicBrandModel> model) {
  auto page = kit::make<RQTopicCustomViewController>();
  page->setBrandModel(std::move(model));
  return page;
}

void RQTopicCustomViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQTopicCustomViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto model = std::make_shared<RQTopicCustomModel>();
        model->setTopic_id(args.text({kArgId, "topic_id"}));
        model->setTopic_name(args.text({kArgName, "topic_name", "title"}));
        return customVCWithCustomModel(model);
      });
  registry.registerScreenClass<RQTopicBrandTemplateOneController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto model = std::make_shared<RQTopicBrandModel>();
        model->setTopic_id(args.text({kArgId, "topic_id"}));
        model->setBrand_name(args.text({kArgName, "brand_name", "title"}));
        model->setTemplate_type("1");
        model->setType(kBrandHeadType);
        // The registry answers the class it was asked for (a template-one brand page is a
        // plain custom page of brand type 1 under that name).
        auto page = kit::make<RQTopicBrandTemplateOneController>();
        page->setBrandModel(model);
        return page;
      });
}

RQTopicCustomViewController::RQTopicCustomViewController() = default;

RQTopicCustomViewController::~RQTopicCustomViewController() = default;

void RQTopicCustomViewController::setCustomModel(std::shared_ptr<RQTopicCustomModel> model) {
  customModel_ = std::move(model);
  setBrandType(kBrandTypeCustom);
}

void RQTopicCustomViewController::setBrandModel(std::shared_ptr<RQTopicBrandModel> model) {
  brandModel_ = std::move(model);
  setBrandType(kBrandTypeOne);
}

void RQTopicCustomViewController::setBrandType(int64_t type) {
  brandType_ = type;
  if (type == kBrandTypeOne && brandModel_)
    setTitle(brandModel_->brand_name().value_or(""));
  else if (type == kBrandTypeCustom && customModel_)
    setTitle(customModel_->topic_name().value_or(""));
}

const std::vector<std::shared_ptr<PXMMovieModel>>& RQTopicCustomViewController::currentVideos()
    const {
  static const std::vector<std::shared_ptr<PXMMovieModel>> kNone;
  if (brandType_ == kBrandTypeCustom)
    return customHomePageModel_ ? customHomePageModel_->videos() : kNone;
  return movieModels_;
}

void RQTopicCustomViewController::setUpList() {
  RQThemeViewController::setUpList();
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kListPageName));
  initHeaderViewWithBrandType(brandType_);
}

void RQTopicCustomViewController::viewWillAppear(bool animated) {
  RQThemeViewController::viewWillAppear(animated);
  if (RQThemeHeaderView* header = headerView()) {
    const std::string topicID = brandModel_ ? brandModel_->topic_id().value_or("") : std::string();
    header->setAttenttion(
        PXMDBToNetManager::isUserFollow(json{{"topic_id", topicID}, {"type", kBrandHeadType}}));
  }
}

void RQTopicCustomViewController::configTableView() {
  kit::TableView* table = tableView();
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQBigThemeCell::loadFromNib(identifier);
      },
      RQBigThemeCell::identifier());
  table->setRowHeight(RQBigThemeCell::height());
  table->setBackgroundColor(kit::Color::whiteColor());
}

// --- Loading -----------------------------------------------------------------------------------

bool RQTopicCustomViewController::asksPages() const {
  return brandType_ != kBrandTypeCustom;
}

bool RQTopicCustomViewController::loadsMore() const {
  return asksPages() && brandModel_ && brandModel_->topic_id();
}

void RQTopicCustomViewController::requestPage(int64_t page, Reply reply) {
  json groups = {{"type", kBrandHeadType}, {"page", page}};
  if (brandModel_ && brandModel_->topic_id()) groups["topic_id"] = *brandModel_->topic_id();
  PXMDBToNetManager::getBrandGroupList(
      groups, [reply](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<RQTopicGroupModel>(content), std::nullopt);
      });
}

void RQTopicCustomViewController::showFirstPage(Records groups) {
  movieModels_.clear();
  showNextPage(std::move(groups), 1);
}

void RQTopicCustomViewController::showNextPage(Records groups, int64_t) {
  if (groups.empty() || !groups.front()) return;
  const auto& videos = groups.front()->videos();
  movieModels_.insert(movieModels_.end(), videos.begin(), videos.end());
}

std::vector<PXMListPageBase::Along> RQTopicCustomViewController::alongFirstPage() {
  const bool custom = brandType_ == kBrandTypeCustom;
  std::optional<std::string> topicID;
  if (custom && customModel_) topicID = customModel_->topic_id();
  if (!custom && brandModel_) topicID = brandModel_->topic_id();
  json head = {{"type", custom ? kCustomHeadType : kBrandHeadType}};
  if (topicID) head["topic_id"] = *topicID;
  kit::Weak<RQTopicCustomViewController> weak(this);
  return {[weak, head, custom](std::function<void()> done) {
    PXMDBToNetManager::getBrandHomePage(
        head, [weak, done, custom](PXMContent content, std::optional<kit::Error> error) {
          auto* self = weak.get();
          if (self && !error) {
            std::shared_ptr<RQTopicCustomHomePageModel> first;
            if (custom) {
              auto heads = PXMListOf<RQTopicCustomHomePageModel>(content);
              if (!heads.empty()) first = self->customHomePageModel_ = heads.front();
            } else {
              auto heads = PXMListOf<RQTopicBrandHomePageModel>(content);
              if (!heads.empty()) first = self->brandHomePageModel_ = heads.front();
            }
            if (first)
              if (RQThemeHeaderView* header = self->headerView()) {
                header->setSlideshows(first->slideshows());
                header->setModel(first);
              }
          }
          done();
        });
  }};
}

PXMListPageBase::Shows RQTopicCustomViewController::firstLoadShows(const FirstPage&) const {
  const bool failed = brandType_ == kBrandTypeCustom
                          ? !customHomePageModel_
                          : (!brandHomePageModel_ || movieModels_.empty());
  return failed ? Shows::Failure : Shows::List;
}

// --- Following ---------------------------------------------------------------------------------

void RQTopicCustomViewController::handleClickAttent(bool following) {
  kit::Weak<RQTopicCustomViewController> weak(this);
  RQTopicPageSupport::afterLogin(*this, [weak, following] {
    if (auto* self = weak.get()) self->followAction(following);
  });
}

void RQTopicCustomViewController::followAction(bool following) {
  if (!brandModel_ || !brandModel_->topic_id()) return;
  json params = {{"topic_id", *brandModel_->topic_id()},
                 {"type", brandType_ == kBrandTypeCustom ? kCustomHeadType : kBrandHeadType},
                 {"action", following ? 2 : 1}};
  kit::Weak<RQTopicCustomViewController> weak(this);
  PXMDBToNetManager::followBrand(
      params, [weak, following](PXMContent, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        if (error) {
          RQTopicPageSupport::toast(*self, error->message);
          return;
        }
        RQThemeHeaderView* header = self->headerView();
        if (header) header->setAttenttion(!following);
        RQTopicPageSupport::toast(
            *self, header && header->isAttenttion() ? kFollowedText : kUnfollowedText);
      });
}

// --- Rows --------------------------------------------------------------------------------------

int RQTopicCustomViewController::numberOfRows(kit::TableView*, int) {
  return int(currentVideos().size());
}

std::shared_ptr<kit::TableViewCell> RQTopicCustomViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<RQBigThemeCell>(RQBigThemeCell::identifier(), indexPath);
  cell->setTag(indexPath.row + 1);
  return cell;
}

void RQTopicCustomViewController::willDisplayCell(kit::TableView*, kit::TableViewCell* cell,
                                                  kit::IndexPath indexPath) {
  auto* row = dynamic_cast<RQBigThemeCell*>(cell);
  const auto& videos = currentVideos();
  if (!row || size_t(indexPath.row) >= videos.size()) return;
  row->setMovieModel(videos[size_t(indexPath.row)]);
}

void RQTopicCustomViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  const auto videos = currentVideos();
  const size_t row = size_t(indexPath.row);
  if (row >= videos.size()) return;
  if (row + 1 < videos.size())
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(
        std::vector<std::shared_ptr<PXMMovieModel>>(videos.begin() + long(row) + 1, videos.end()));
  pushViewController(
      RQTopicDetailViewController::topicDetailViewControllerWithMovieModel(videos[row]));
}
