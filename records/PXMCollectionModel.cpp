/*
 * Moves a collection record between three forms: JSON from the server, the object in memory, and a
 * keyed archive. JSON is read through a mapper table, while encode and initWithCoder write and
 * read the archive key by key. Those two must agree on every key, and a new field has to be added
 * to the mapper and to both of them. Tags are nested records in the archive, written through a
 * small adapter and rebuilt as objects on reading.
 */
#include "records/PXMCollectionModel.h"

#include "kit/core/JsonMapper.h"
#include "records/PXMGameTagsAppModel.h"

namespace {

constexpr const char* kTagClassName = "PXMGameTagsAppModel";
// Shared by the tag's writing and reading code, so that the two cannot drift apart.
constexpr const char* kTagIdKey = "id";
constexpr const char* kTagNameKey = "name";
constexpr const char* kTagColorKey = "color";

// A tag as a nested record of the archive.
struct ArchivedCollectionTag : kit::Codable {
  explicit ArchivedCollectionTag(const PXMGameTagsAppModel* t) : tag(t) {}
  // Borrowed, not owned: the collection's tag list keeps the tag alive while the adapter is in
  // use. It must not be null, as encode reads through it unchecked.
  const PXMGameTagsAppModel* tag;
  void encode(kit::Coder& coder) const override {
    coder.encodeString(kTagIdKey, tag->id());
    coder.encodeString(kTagNameKey, tag->name());
    coder.encodeString(kTagColorKey, tag->color());
  }
};

}  // namespace

const kit::JsonMapper<PXMCollectionModel>& PXMCollectionModel::jsonMapper() {
  static const auto mapper =
      kit::JsonMapper<PXMCollectionModel>()
          .text("collection_id", &PXMCollectionModel::setCollection_id)
          .text("cate_id", &PXMCollectionModel::setCate_id)
          .text("item_id", &PXMCollectionModel::setItem_id)
          .text("name", &PXMCollectionModel::setName)
          .text("img", &PXMCollectionModel::setImg)
          .text("app_size", &PXMCollectionModel::setApp_size)
          .text("summary", &PXMCollectionModel::setSummary)
          .text("star", &PXMCollectionModel::setStar)
          .text("logo_url", &PXMCollectionModel::setLogo_url)
          .list<PXMGameTagsAppModel>("tags",
                                     [](PXMCollectionModel& record,
                                        std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags) {
                                       // The list is taken by value and moved on, so the tags'
                                       // pointers are not copied again.
                                       record.setTags(std::move(tags));
                                     })
          .number("download_count", &PXMCollectionModel::setDownload_count);
  return mapper;
}

std::shared_ptr<PXMCollectionModel> PXMCollectionModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

void PXMCollectionModel::encode(kit::Coder& coder) const {
  coder.encodeString("collection_id", collection_id_);
  coder.encodeString("cate_id", cate_id_);
  coder.encodeString("item_id", item_id_);
  coder.encodeString("name", name_);
  coder.encodeString("img", img_);
  coder.encodeString("app_size", app_size_);
  coder.encodeString("summary", summary_);
  coder.encodeString("star", star_);
  coder.encodeString("logo_url", logo_url_);
  // A null list writes no "tags" key, so it is still unset after reading back. Null entries inside
  // a list are dropped: A, null, B is archived as A, B.
  if (tags_) {
    std::vector<ArchivedCollectionTag> archived;
    for (const auto& tag : *tags_)
      if (tag) archived.emplace_back(tag.get());
    coder.encodeObjects("tags", archived, kTagClassName);
  }
  // Tests whether a count is held, not its value, so a count of 0 is written too.
  if (download_count_) coder.encodeInt("download_count", *download_count_);
}

std::shared_ptr<PXMCollectionModel> PXMCollectionModel::initWithCoder(const kit::Coder& coder) {
  auto model = std::make_shared<PXMCollectionModel>();
  model->setCollection_id(coder.decodeString("collection_id"));
  model->setCate_id(coder.decodeString("cate_id"));
  model->setItem_id(coder.decodeString("item_id"));
  model->setName(coder.decodeString("name"));
  model->setImg(coder.decodeString("img"));
  model->setApp_size(coder.decodeString("app_size"));
  model->setSummary(coder.decodeString("summary"));
  model->setStar(coder.decodeString("star"));
  model->setLogo_url(coder.decodeString("logo_url"));
  // Without the key the tags stay as the new model has them, rather than becoming an empty list.
  if (coder.containsValueForKey("tags")) {
    std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags;
    for (const kit::Coder& archived : coder.decodeObjects("tags")) {
      auto tag = std::make_shared<PXMGameTagsAppModel>();
      tag->setId(archived.decodeString(kTagIdKey));
      tag->setName(archived.decodeString(kTagNameKey));
      tag->setColor(archived.decodeString(kTagColorKey));
      tags.push_back(std::move(tag));
    }
    model->setTags(std::move(tags));
  }
  // The count is set only when the key yields a number; a missing value or one of another kind
  // leaves it untouched.
  if (auto count = coder.decodeValue("download_count"); count && count->isNumber())
    model->setDownload_count(count->asInt());
  return model;
}
