#include "downloads/FlayScreenModel.h"

std::string FlayScreenModel::description() const {
  return "--alive " + std::to_string(alive_) + " --thumb " + std::to_string(thumb_) + " -- name " +
         name_.value_or("(null)") + " -- fileName " + fileName_.value_or("(null)");
}
