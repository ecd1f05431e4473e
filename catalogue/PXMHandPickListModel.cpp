/*
 * Fills a titled list of videos from a JSON object through a table that ties each key to a setter.
 */
#include "catalogue/PXMHandPickListModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMHandPickListModel>& PXMHandPickListModel::jsonMapper() {
  // Built on the first call and reused afterwards; C++ makes this initialisation thread-safe.
  static const auto mapper = kit::JsonMapper<PXMHandPickListModel>()
                                 .text("id", &PXMHandPickListModel::setId)
                                 .text("title", &PXMHandPickListModel::setTitle)
                                 .list<PXMMovieModel>("list", &PXMHandPickListModel::setList);
  return mapper;
}

std::shared_ptr<PXMHandPickListModel> PXMHandPickListModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
