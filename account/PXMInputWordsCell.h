#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/render/Text.h"
#include "kit/ui/TableViewCell.h"

class IntputWordsModel;
namespace kit {
class Label;
class View;
}  // namespace kit

// One suggestion of the search page: "title  (kind)" with every match of the searched text
// coloured orange. The searched text is read as a regular expression, case-insensitive, with
// blanks ignored and "#" starting a comment; a pattern that does not compile or that runs out
// of its time limit highlights nothing, so no typed text can hold up the list. Which of its
// hairlines show depends on its place in the list (see setLinePlace).
class PXMInputWordsCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "inputwordsId";
  static constexpr const char* kVideoKind = "视频";
  static constexpr const char* kHotNewsKind = "热点";
  static constexpr const char* kGameKind = "游戏";
  // Work one highlight may take, in the regular-expression engine's steps.
  static constexpr int32_t kHighlightTimeLimit = 50;
  static double height() { return 45; }
  static double bottomHeihgt() { return 50; }

  // Where a row stands among the suggestions, for its hairlines.
  enum class LinePlace { Single, First, Middle, Last };

  static std::shared_ptr<PXMInputWordsCell> loadFromNib(const std::string& reuseIdentifier);
  // The kind text of a result type ("1", "3", "4"); none for another type.
  static std::optional<std::string> kindText(const std::optional<std::string>& type);
  // The row's text with the highlight of `searchName` applied.
  static kit::AttributedString titleText(const IntputWordsModel& model,
                                         const std::string& searchName, const kit::Font& font);

  explicit PXMInputWordsCell(const std::string& reuseIdentifier = kReuseIdentifier);
  ~PXMInputWordsCell() override;

  virtual void awakeFromNib();

  const std::optional<std::string>& searchName() const { return searchName_; }
  void setSearchName(std::optional<std::string> name) { searchName_ = std::move(name); }
  const std::shared_ptr<IntputWordsModel>& model() const { return model_; }
  // Keeps the record; with a searched text, shows it.
  void setModel(std::shared_ptr<IntputWordsModel> model);
  // Single: top and full bottom line; First: top and short bottom; Middle: short bottom;
  // Last: full bottom.
  void setLinePlace(LinePlace place);

  kit::Label* titleLabel() const { return titleLabel_.get(); }
  kit::View* topLine() const { return topLine_.get(); }
  kit::View* bottomLine() const { return bottomLine_.get(); }
  kit::View* shortBottomLine() const { return shortBottomLine_.get(); }

  void layoutSubviews() override;

 private:
  std::optional<std::string> searchName_;
  std::shared_ptr<IntputWordsModel> model_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::View> topLine_;
  std::shared_ptr<kit::View> bottomLine_;
  std::shared_ptr<kit::View> shortBottomLine_;
  double hairline_ = 1;
};
