#include "api/transport/PXMServerModel.h"

#include <limits>
#include <utility>

#include "kit/core/Json.h"
#include "kit/core/JsonValue.h"
#include "kit/core/Log.h"

namespace {

// Whether a value survives the trip through a property list unchanged: property lists hold
// no null, and no integer beyond the signed 64-bit range. The content it is asked about nests
// within the limit (setContent keeps no deeper one), which bounds this recursion.
bool fitsPropertyList(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      return false;
    case nlohmann::json::value_t::number_unsigned:
      return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      for (const auto& item : value)
        if (!fitsPropertyList(item)) return false;
      return true;
    default:
      return true;
  }
}

}  // namespace

void PXMServerModel::setContent(const nlohmann::json& content) {
  if (content.is_string()) {
    setContentFromText(content.get_ref<const std::string&>());
    return;
  }
  // Checked before the copy: copying a value nested too deep would recurse once per level.
  if (!kit::withinNestingLimit(content)) {
    kit::log(kit::LogLevel::Warn, "api: reply content nested too deep, dropped");
    content_.reset();
    contentText_.reset();
    return;
  }
  setContent(nlohmann::json(content));
}

void PXMServerModel::setContentFromText(std::string_view text) {
  contentText_.reset();
  std::optional<kit::json> parsed = kit::parseJson(text);
  if (parsed)
    content_ = std::make_shared<const nlohmann::json>(std::move(*parsed));
  else
    content_.reset();
}

void PXMServerModel::setContent(nlohmann::json&& content) {
  if (content.is_string()) {
    setContentFromText(content.get_ref<const std::string&>());
    return;
  }
  contentText_.reset();
  // A value nested deeper than any parsed reply can be is not kept: copying, archiving or
  // writing it out would recurse once per level.
  if (!kit::withinNestingLimit(content)) {
    kit::log(kit::LogLevel::Warn, "api: reply content nested too deep, dropped");
    content_.reset();
    return;
  }
  content_ = std::make_shared<const nlohmann::json>(std::move(content));
}

void PXMServerModel::encode(kit::Coder& coder) const {
  if (status_)
    coder.encodeInt(kStatusKey, *status_);
  else
    coder.encodeValue(kStatusKey, kit::Value());
  coder.encodeString(kStatusDescKey, status_desc_);
  if (!content_) {
    coder.encodeValue(kContentKey, kit::Value());
    return;
  }
  // A long content (a list of thousands of records) is stored as its JSON text: one string
  // is written and read back (through setContent) many times faster than as many
  // property-list dictionaries as it has records. The text it was parsed from is that text
  // already (it reads back as the same value): a long one is not written out again.
  if (contentText_ && contentText_->size() > kLongContentBytes) {
    coder.encodeValue(kContentKey, kit::Value(contentText_));  // shared, not copied
    return;
  }
  std::string text = kit::dumpJson(*content_);
  std::optional<kit::Value> value;
  if (text.size() <= kLongContentBytes && !content_->is_string() && fitsPropertyList(*content_))
    value = kit::fromJson(*content_);
  if (value) {
    // Arrays and objects are stored as property-list values, readable as they are.
    coder.encodeValue(kContentKey, std::move(*value));
  } else {
    // What a property list cannot hold as it is (nulls, huge integers, a bare string, which
    // reads back through setContent as JSON text) is stored as its JSON text too: reading it
    // back through setContent gives the same value.
    coder.encodeString(kContentKey, std::move(text));
  }
}

std::shared_ptr<PXMServerModel> PXMServerModel::initWithCoder(const kit::Coder& coder) {
  auto model = std::make_shared<PXMServerModel>();
  if (coder.containsValueForKey(kStatusKey)) model->setStatus(coder.decodeInt(kStatusKey));
  model->setStatus_desc(coder.decodeString(kStatusDescKey));
  const auto& fields = coder.fields();
  if (auto content = fields.find(kContentKey); content != fields.end()) {
    // A content kept as its JSON text (a long one) is parsed where it lies, not copied first.
    if (content->second.isString())
      model->setContentFromText(content->second.stringView());
    else if (std::optional<kit::json> json = kit::toJson(content->second))
      model->setContent(std::move(*json));
  }
  return model;
}

std::string PXMServerModel::description() const {
  kit::json object = kit::json::object();
  if (content_) object["content"] = *content_;
  if (status_) object["status"] = *status_;
  if (status_desc_) object["status_desc"] = *status_desc_;
  return kit::dumpJson(object);
}
