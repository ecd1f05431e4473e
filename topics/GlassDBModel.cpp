#include "topics/GlassDBModel.h"

#include "kit/core/Text.h"

namespace {

const kit::Value* column(const kit::Value::Dictionary& row, const std::string& name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &it->second;
}

// The column as a 32-bit integer, converted as SQLite's integer accessor does.
int32_t intColumn(const kit::Value::Dictionary& row, const std::string& name) {
  const kit::Value* v = column(row, name);
  if (!v) return 0;
  if (v->isInteger()) return static_cast<int32_t>(v->asInt());
  if (v->isReal()) return static_cast<int32_t>(v->asDouble());
  if (v->isString()) return static_cast<int32_t>(kit::integerValue(v->asString()));
  return 0;
}

double doubleColumn(const kit::Value::Dictionary& row, const std::string& name) {
  const kit::Value* v = column(row, name);
  if (!v) return 0;
  if (v->isNumber()) return v->asDouble();
  if (v->isString()) return kit::doubleValue(v->asString());
  return 0;
}

std::optional<std::string> textColumn(const kit::Value::Dictionary& row, const std::string& name) {
  const kit::Value* v = column(row, name);
  if (!v || v->isNull()) return std::nullopt;
  if (v->isString()) return v->asString();
  if (v->isInteger()) return std::to_string(v->asInt());
  if (v->isReal()) return kit::numberString(v->asDouble());
  return std::nullopt;
}

}  // namespace

std::shared_ptr<GlassDBModel> GlassDBModel::analysFMReultSet(const kit::Value::Dictionary& row) {
  auto model = std::make_shared<GlassDBModel>();
  model->setID(intColumn(row, "id"));
  model->setGlass_type(intColumn(row, "glass_type"));
  model->setGlass_name(textColumn(row, "glass_name"));
  std::vector<double> info;
  for (int n = 1; n <= kLensNumberCount; ++n) {
    double value = doubleColumn(row, "data" + std::to_string(n));
    model->setDataNum(n, value);
    info.push_back(value);
  }
  model->setGlassInfo(std::move(info));
  return model;
}

std::optional<double> GlassDBModel::dataNum(int n) const {
  if (n < 1 || n > kLensNumberCount) return std::nullopt;
  return dataNums_[static_cast<size_t>(n - 1)];
}

void GlassDBModel::setDataNum(int n, std::optional<double> value) {
  if (n < 1 || n > kLensNumberCount) return;
  dataNums_[static_cast<size_t>(n - 1)] = value;
}

void GlassDBModel::setValueForKey(const kit::Value& value, const std::string& key) {
  auto text = [&]() -> std::optional<std::string> {
    if (value.isString()) return value.asString();
    return std::nullopt;
  };
  if (key == "group_name") {
    if (value.isNull() || value.isString()) setGroup_name(text());
  } else if (key == "groupID") {
    if (value.isNull() || value.isString()) setGroupID(text());
  } else if (key == "glass_name") {
    if (value.isNull() || value.isString()) setGlass_name(text());
  } else if (key == "ID") {
    if (value.isNumber()) setID(value.asInt());
  } else if (key == "glass_type") {
    if (value.isNumber()) setGlass_type(value.asInt());
  } else if (key == "glassInfo") {
    if (!value.isArray()) return;
    std::vector<double> numbers;
    for (const kit::Value& item : value.asArray())
      if (item.isNumber()) numbers.push_back(item.asDouble());
    setGlassInfo(std::move(numbers));
  } else if (kit::hasPrefix(key, "dataNum")) {
    std::string digits = key.substr(7);
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return;
    if (value.isNull())
      setDataNum(std::stoi(digits), std::nullopt);
    else if (value.isNumber())
      setDataNum(std::stoi(digits), value.asDouble());
  }
}
