#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/Geometry.h"

class PXMSlideShowListModel;
class RQTopicModel;
namespace kit {
class ViewController;
}  // namespace kit
namespace PXMSlideRouting {
struct Route;
}  // namespace PXMSlideRouting

// The grid of home sections that the hand-picked tab and the video home page share: which
// records a section shows, how big each tile is, whether the section has a title, and which page
// a tapped tile, a routed banner or a "更多" opens. The two pages differ in a few points, named
// by `Home`.
namespace RQHomeTiles {

enum class Home {
  HandPick,   // devices are tiles; a game opens its detail page
  VideoHome,  // devices are no tiles; a game opens its detail page too
};

// Class names of the topic pages and the section grid, made through the screen registry.
inline constexpr const char* kCustomTopicPageName = "RQTopicCustomViewController";
inline constexpr const char* kBrandOnePageName = "RQTopicBrandTemplateOneController";
inline constexpr const char* kBrandTwoPageName = "RQBrandTemplateTwoViewController";
inline constexpr const char* kSectionGridName = "RQBrandViewController";
// Arguments handed to those pages.
inline constexpr const char* kArgId = "id";
inline constexpr const char* kArgTopicId = "topic_id";
inline constexpr const char* kArgTitle = "title";
inline constexpr const char* kArgImg = "img";
inline constexpr const char* kArgTemplateType = "template_type";
inline constexpr const char* kArgBrandName = "brand_name";
inline constexpr const char* kArgPageType = "page_type";
inline constexpr const char* kArgCellType = "cell_type";
inline constexpr const char* kArgTopicType = "type";
// How many videos the section holds (the grid's start_position).
inline constexpr const char* kArgVideoCount = "video_count";

// What the three requests of a home page answered; a list is missing when its request failed.
struct HomeLists {
  std::optional<std::vector<std::shared_ptr<PXMSlideShowListModel>>> banners;
  std::optional<std::vector<std::shared_ptr<PXMSlideShowListModel>>> specials;
  std::optional<std::vector<std::shared_ptr<RQTopicModel>>> topics;
};
// Asks for the banners ("show_type" "1"), the special entries ("show_type" "2", both with
// "show_item" "2") and the home sections of `pageType` together, and hands what came to `done`
// on the main queue once all three have answered.
void loadHomeLists(const nlohmann::json& pageType, std::function<void(HomeLists lists)> done);

// The records of a home section by its type (1 videos, 2 games, 4 links, 5 custom topics,
// 6 brand topics, 7 devices on the hand-picked tab), each held as the std::shared_ptr of its
// class; none for any other type.
std::vector<std::any> recordsOf(const RQTopicModel& topic, Home home);
// The number of those records, without copying them (asked for every tile of a long list).
size_t recordCount(const RQTopicModel& topic, Home home);
// The record `index` of that list, or an empty any.
std::any recordAt(const RQTopicModel& topic, size_t index, Home home);
// Height over width that the record carries (1 / its `proportion` when above 0), else 0.
double proportionRatio(const std::any& record);
// Whether the section has a title: one of its videos, links, custom topics, brand topics or
// games holds more than one record (devices do not count).
bool showsTitle(const RQTopicModel& topic);
// 1 (full width) for the first tile of a section with an odd count, else 2 (half width).
int64_t cellType(size_t count, size_t item);
// The size of tile `item` of a section of `count` records of `topicType` in a grid `width` wide
// with `spacing` between items.
kit::Size tileSize(double width, double spacing, int64_t topicType, size_t count, size_t item,
                   const std::any& record);

// The page a tapped tile opens, or null: a record of a class other than the type's (exactly),
// a brand of another template, a type without a page. An advertisement that is not for the
// in-app browser is handed to the system (http and https only) and opens no page.
std::shared_ptr<kit::ViewController> pageForTile(Home home, int64_t topicType,
                                                 const std::any& record);
// The section grid of "更多" for `topic`, through the screen registry; null while none is
// registered. A cell type is only handed on when given.
std::shared_ptr<kit::ViewController> sectionGridPage(const std::shared_ptr<RQTopicModel>& topic,
                                                     int64_t pageType,
                                                     std::optional<int64_t> cellType);
// The page of a routed banner or special entry, or null (an address goes to the system).
std::shared_ptr<kit::ViewController> pageForRoute(const PXMSlideRouting::Route& route);

}  // namespace RQHomeTiles
