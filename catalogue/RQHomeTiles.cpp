/*
 * Gathers the tile rules that home screens share, as free functions that keep no state between
 * calls. loadHomeLists() fetches the three lists; the record functions then pick the one list of a
 * topic that its type names, and the size functions turn a record's place and proportion into a
 * tile. The page functions turn a tap or a route into a controller, and return null when there is
 * nothing to push, including when an address went to the system. recordsOf(), recordCount() and
 * recordAt() must agree for each type and home, since a grid counts with one and reads with
 * another.
 */
#include "catalogue/RQHomeTiles.h"

#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"

#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "util/PXMAdResourceModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "kit/core/Dispatch.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/services/URLOpener.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "records/RQTopicModel.h"

namespace RQHomeTiles {
namespace {

// The ad's browser_type that opens the in-app browser; the brand templates with a page.
constexpr int64_t kBrowserInApp = 1;
constexpr int64_t kBrandTemplateOne = 1;
constexpr int64_t kBrandTemplateTwo = 2;

// The record held in `record` when it is exactly of class T (a subclass is not T).
template <class T>
std::shared_ptr<T> exactly(const std::any& record) {
  auto* held = std::any_cast<std::shared_ptr<T>>(&record);
  if (!held || !*held) return nullptr;
  // The cast already refuses a shared_ptr to another class; typeid also refuses a subclass object
  // behind a pointer to T. So a brand topic held as std::shared_ptr<RQTopicCustomModel> does not
  // pass for a custom topic.
  const T& object = **held;
  return typeid(object) == typeid(T) ? *held : nullptr;
}

int64_t integer(const std::optional<std::string>& text) {
  return kit::integerValue(text.value_or(""));
}

std::shared_ptr<kit::ViewController> topicPage(const char* name, const RQTopicCustomModel& topic) {
  PXMScreenArgs args;
  // The id is sent under two keys, and missing fields go as empty text, so these keys are present
  // in each call.
  args.values[kArgId] = topic.topic_id().value_or("");
  args.values[kArgTopicId] = topic.topic_id().value_or("");
  args.values[kArgTitle] = topic.topic_name().value_or("");
  args.values[kArgImg] = topic.img().value_or("");
  args.values[kArgTemplateType] = topic.template_type().value_or("");
  // The parameter is the base class, so the brand name is added only when the object really is a
  // brand topic.
  if (auto* brand = dynamic_cast<const RQTopicBrandModel*>(&topic))
    args.values[kArgBrandName] = brand->brand_name().value_or("");
  return PXMScreenRegistry::shared().make(name, args);
}

// An advertisement outside the in-app browser: its address, when it is a web address that the
// system can open.
void openWithSystem(const PXMAdResourceModel& ad) {
  const std::string url = ad.url().value_or("");
  auto opener = kit::URLOpener::current();
  // The system is asked about the address only after it has proved to be a web address.
  if (kit::isWebURL(url) && opener->canOpenURL(url)) opener->openURL(url);
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> listOrNothing(
    const PXMContent& content, const std::optional<kit::Error>& error) {
  // Keeps a failed request (nothing) apart from an answer without records (an empty list); the
  // page keeps its old list only in the first case.
  if (error) return std::nullopt;
  return PXMListOf<T>(content);
}

}  // namespace

void loadHomeLists(const nlohmann::json& pageType, std::function<void(HomeLists lists)> done) {
  using nlohmann::json;
  // Shared by the three callbacks, so the results live until the last one has run, long after this
  // function has returned. Each callback writes its own field, so the order of the answers does
  // not matter.
  auto lists = std::make_shared<HomeLists>();
  auto group = kit::DispatchGroup::create();
  // Each enter() comes before its request is sent, so that a quick answer cannot call leave()
  // first. The callbacks leave on error too; a missed leave() would keep `done` from being called.
  group->enter();
  PXMDBToNetManager::getSlideShowList(
      json{{"show_type", "1"}, {"page_type", pageType}, {"show_item", "2"}},
      [lists, group](PXMContent content, std::optional<kit::Error> error) {
        lists->banners = listOrNothing<PXMSlideShowListModel>(content, error);
        group->leave();
      });
  group->enter();
  // Differs from the banner request only in show_type, which is what separates the two kinds of
  // slide.
  PXMDBToNetManager::getSlideShowList(
      json{{"show_type", "2"}, {"page_type", pageType}, {"show_item", "2"}},
      [lists, group](PXMContent content, std::optional<kit::Error> error) {
        lists->specials = listOrNothing<PXMSlideShowListModel>(content, error);
        group->leave();
      });
  group->enter();
  PXMDBToNetManager::getVideoList(
      json{{"page_type", pageType}},
      [lists, group](PXMContent content, std::optional<kit::Error> error) {
        lists->topics = listOrNothing<RQTopicModel>(content, error);
        group->leave();
      });
  // Registered after the three enters, because a group with nothing pending would notify at once.
  // When all requests fail, `done` still runs and receives three absent lists.
  group->notify([lists, done = std::move(done)] { done(std::move(*lists)); });
}

std::vector<std::any> recordsOf(const RQTopicModel& topic, Home home) {
  std::vector<std::any> records;
  // Each record is stored as the list's own shared_ptr type, so the objects are shared, not
  // copied. That type is what exactly() and proportionRatio() later look for in the std::any.
  auto add = [&records](const auto& list) {
    records.reserve(list.size());
    for (const auto& record : list) records.emplace_back(record);
  };
  switch (topic.type()) {
    case RQTopicModel::kTypeVideos:
      add(topic.videos());
      break;
    case RQTopicModel::kTypeGames:
      add(topic.ios_games());
      break;
    case RQTopicModel::kTypeUrls:
      add(topic.urls());
      break;
    case RQTopicModel::kTypeCustomTopics:
      add(topic.custom_topics());
      break;
    case RQTopicModel::kTypeBrandTopics:
      add(topic.brand_topics());
      break;
    case RQTopicModel::kTypeDevices:
      // Devices exist only for the hand-picked home; for another home the topic counts as empty
      // here, in recordCount() and in recordAt() alike.
      if (home == Home::HandPick) add(topic.devices());
      break;
    default:
      break;
  }
  return records;
}

// Gives the size of what recordsOf() would return without building that list, which suits grids
// that ask for it per tile. A new topic type has to be added to all three switches; until then it
// has no tiles.
size_t recordCount(const RQTopicModel& topic, Home home) {
  switch (topic.type()) {
    case RQTopicModel::kTypeVideos:
      return topic.videos().size();
    case RQTopicModel::kTypeGames:
      return topic.ios_games().size();
    case RQTopicModel::kTypeUrls:
      return topic.urls().size();
    case RQTopicModel::kTypeCustomTopics:
      return topic.custom_topics().size();
    case RQTopicModel::kTypeBrandTopics:
      return topic.brand_topics().size();
    case RQTopicModel::kTypeDevices:
      return home == Home::HandPick ? topic.devices().size() : 0;
    default:
      return 0;
  }
}

std::any recordAt(const RQTopicModel& topic, size_t index, Home home) {
  auto pick = [index](const auto& list) -> std::any {
    // An index past the end gives an empty std::any, which proportionRatio() reads as no
    // proportion and pageForTile() as no page.
    if (index < list.size()) return list[index];
    return {};
  };
  switch (topic.type()) {
    case RQTopicModel::kTypeVideos:
      return pick(topic.videos());
    case RQTopicModel::kTypeGames:
      return pick(topic.ios_games());
    case RQTopicModel::kTypeUrls:
      return pick(topic.urls());
    case RQTopicModel::kTypeCustomTopics:
      return pick(topic.custom_topics());
    case RQTopicModel::kTypeBrandTopics:
      return pick(topic.brand_topics());
    case RQTopicModel::kTypeDevices:
      return home == Home::HandPick ? pick(topic.devices()) : std::any{};
    default:
      return {};
  }
}

// Turns the record's proportion into the height per unit of width that tileSize() multiplies by: a
// proportion of 2.5 gives 0.4. Zero stands for "not known" and is returned for videos, games,
// empty records and proportions that are not positive, which also avoids dividing by zero.
double proportionRatio(const std::any& record) {
  double proportion = 0;
  if (auto* ad = std::any_cast<std::shared_ptr<PXMAdResourceModel>>(&record))
    proportion = *ad ? (*ad)->proportion() : 0;
  else if (auto* custom = std::any_cast<std::shared_ptr<RQTopicCustomModel>>(&record))
    proportion = *custom ? (*custom)->proportion() : 0;
  else if (auto* brand = std::any_cast<std::shared_ptr<RQTopicBrandModel>>(&record))
    proportion = *brand ? (*brand)->proportion() : 0;
  else if (auto* device = std::any_cast<std::shared_ptr<RQDeviceModel>>(&record))
    proportion = *device ? (*device)->proportion() : 0;
  return proportion > 0 ? 1 / proportion : 0;
}

bool showsTitle(const RQTopicModel& topic) {
  // Goes by the sizes of these five lists, whatever the topic's type is. A single record gets no
  // title, and the devices are not counted.
  return topic.videos().size() > 1 || topic.urls().size() > 1 || topic.custom_topics().size() > 1 ||
         topic.brand_topics().size() > 1 || topic.ios_games().size() > 1;
}

int64_t cellType(size_t count, size_t item) {
  // An odd count gives its first tile the full width so that the rest fill rows of two: five
  // records make one full tile and two pairs, four make two pairs, and one is a single full tile.
  return count % 2 == 1 && item == 0 ? 1 : 2;
}

kit::Size tileSize(double width, double spacing, int64_t topicType, size_t count, size_t item,
                   const std::any& record) {
  using Cell = RQBrandCollectionViewCell;
  if (cellType(count, item) == 1) {
    const double w = width - 0.25;
    double ratio = proportionRatio(record);
    // Without a usable proportion the cell's standard shape is used: the one without the bottom
    // view for a lone tile, the one with it when further tiles follow.
    if (ratio <= 0)
      ratio = count == 1 ? Cell::brandBigTypeCellScaleWithOutBootomViewWithTypicType(1)
                         : Cell::brandBigTypeCellScaleWithBootomViewWithTypicType(1);
    return {w, w * ratio};
  }
  // The quarter point keeps a pair within the row. At width 375 and spacing 0 each tile is 187.5 -
  // 0.25 = 187.25 wide, and two take 374.5.
  const double w = (width - spacing) * 0.5 - 0.25;
  const bool captioned =
      topicType == RQTopicModel::kTypeVideos || topicType == RQTopicModel::kTypeGames;
  // The record's own proportion is ignored for half-width tiles, so both tiles of a row have the
  // same height. Videos and games use another scale than the remaining types.
  return {w, w * Cell::brandSmallTypeCellScaleWithBootomViewWithTypicType(captioned ? 7 : 2)};
}

// The topic type decides which class the record must have; a record that does not match gives null
// instead of a page built from the wrong data.
std::shared_ptr<kit::ViewController> pageForTile(Home home, int64_t topicType,
                                                 const std::any& record) {
  switch (topicType) {
    case RQTopicModel::kTypeVideos:
      if (auto movie = exactly<PXMMovieModel>(record))
        return PXMVideoDetailController::videoDetailVCWithModel(movie);
      return nullptr;
    case RQTopicModel::kTypeGames:
      if (auto game = exactly<PXMGameAppModel>(record))
        return PXMGameDetailController::gameDetailControllerWithModel(game);
      return nullptr;
    case RQTopicModel::kTypeUrls: {
      auto ad = exactly<PXMAdResourceModel>(record);
      if (!ad) return nullptr;
      if (integer(ad->browser_type()) == kBrowserInApp)
        return PXMBuiltInSafariViewController::safariViewControllerWithAdModel(ad);
      // The address is opened as a side effect, and the null that follows tells the caller to push
      // nothing.
      openWithSystem(*ad);
      return nullptr;
    }
    case RQTopicModel::kTypeCustomTopics:
      if (auto custom = exactly<RQTopicCustomModel>(record))
        return topicPage(kCustomTopicPageName, *custom);
      return nullptr;
    case RQTopicModel::kTypeBrandTopics: {
      auto brand = exactly<RQTopicBrandModel>(record);
      if (!brand) return nullptr;
      // The template number selects the page; a brand topic with another number has none, so a tap
      // on it does nothing.
      switch (integer(brand->template_type())) {
        case kBrandTemplateOne:
          return topicPage(kBrandOnePageName, *brand);
        case kBrandTemplateTwo:
          return topicPage(kBrandTwoPageName, *brand);
        default:
          return nullptr;
      }
    }
    case RQTopicModel::kTypeDevices: {
      auto device = home == Home::HandPick ? exactly<RQDeviceModel>(record) : nullptr;
      if (!device) return nullptr;
      // A device with an id opens its detail page and takes the record along; one without an id
      // leads to the general device page, which gets no arguments.
      if (!device->device_id().value_or("").empty()) {
        PXMScreenArgs args;
        args.setRecord(device);
        return PXMScreenRegistry::shared().make(PXMScreenNames::kVRDeviceDetail, args);
      }
      return PXMScreenRegistry::shared().make(PXMScreenNames::kDeviceZone);
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<kit::ViewController> sectionGridPage(const std::shared_ptr<RQTopicModel>& topic,
                                                     int64_t pageType,
                                                     std::optional<int64_t> cellType) {
  if (!topic) return nullptr;
  PXMScreenArgs args;
  args.values[kArgId] = topic->topic_id().value_or("");
  args.values[kArgTopicId] = topic->topic_id().value_or("");
  args.values[kArgTitle] = topic->title().value_or("");
  args.values[kArgTopicType] = topic->type();
  args.values[kArgVideoCount] = int64_t(topic->videos().size());
  args.values[kArgPageType] = pageType;
  // The key is left out when no cell type was given, so the grid page can tell "not given" from a
  // real value.
  if (cellType) args.values[kArgCellType] = *cellType;
  return PXMScreenRegistry::shared().make(kSectionGridName, args);
}

std::shared_ptr<kit::ViewController> pageForRoute(const PXMSlideRouting::Route& route) {
  using PXMSlideRouting::Page;
  switch (route.page) {
    case Page::VideoDetail:
      return PXMVideoDetailController::videoDetailVCWithSlideModel(route.model);
    case Page::Article:
      return PXMChoseDeviceDetailController::choseDeviceDetailControllerWithSlideModel(route.model);
    case Page::GameDetail:
      return PXMGameDetailController::gameDetailControllerWithSlideModel(route.model);
    case Page::DeviceDetail: {
      PXMScreenArgs args;
      args.setRecord(route.model);
      return PXMScreenRegistry::shared().make(PXMScreenNames::kVRDeviceDetail, args);
    }
    case Page::DeviceZone:
      return PXMScreenRegistry::shared().make(PXMScreenNames::kDeviceZone);
    case Page::SpecialLand: {
      auto page = PXMSpecialLandController::specialLandViewControllerWithModel(route.model);
      // The title comes from the slide, with empty text if there is no model, while the list type
      // comes from the route.
      page->setTitle(route.model ? route.model->title().value_or("") : "");
      page->setType(route.listType);
      return page;
    }
    case Page::OpenURL:
      PXMSlideRouting::openWithSystem(route);
      return nullptr;
    case Page::None:
      return nullptr;
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new Page is not handled.
  return nullptr;
}

}  // namespace RQHomeTiles
