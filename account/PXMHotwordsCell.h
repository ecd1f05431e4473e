#pragma once

#include <memory>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/TableViewCell.h"

class HotWordsModel;
namespace kit {
class Button;
class Label;
class View;
}  // namespace kit

class PXMHotwordsCellDelegate {
 public:
  virtual ~PXMHotwordsCellDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual void selectItem(const std::shared_ptr<HotWordsModel>& model) = 0;
};
inline PXMHotwordsCellDelegate::~PXMHotwordsCellDelegate() = default;

// The hot-word row of the search page: a title over a bordered grid of six buttons (two rows
// of three, tags 100 to 105) showing the first six hot words with their blanks removed. A tap
// selects its button alone and hands the word, as the server gave it, to the delegate.
class PXMHotwordsCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "hotwordsId";
  static constexpr const char* kTitle = "热门搜索";
  static constexpr int kFirstTag = 100;
  static constexpr size_t kButtonCount = 6;
  static double height() { return 169; }

  static std::shared_ptr<PXMHotwordsCell> loadFromNib(const std::string& reuseIdentifier);

  explicit PXMHotwordsCell(const std::string& reuseIdentifier = kReuseIdentifier);
  ~PXMHotwordsCell() override;

  virtual void awakeFromNib();

  void setDelegate(kit::Weak<PXMHotwordsCellDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::vector<std::shared_ptr<HotWordsModel>>& hotModels() const { return hotModels_; }
  void setHotModels(std::vector<std::shared_ptr<HotWordsModel>> models);
  void clickHotwords(kit::Button* button);

  kit::Label* title() const { return title_.get(); }
  kit::View* bordView() const { return bordView_.get(); }
  // The six buttons in order.
  const std::vector<std::shared_ptr<kit::Button>>& buttons() const { return buttons_; }
  double hairline() const { return hairline_; }

  void layoutSubviews() override;

 private:
  kit::Weak<PXMHotwordsCellDelegate> delegate_;
  std::vector<std::shared_ptr<HotWordsModel>> hotModels_;
  std::shared_ptr<kit::Label> title_;
  std::shared_ptr<kit::View> bordView_;
  std::vector<std::shared_ptr<kit::Button>> buttons_;
  std::vector<std::shared_ptr<kit::View>> lines_;
  double hairline_ = 1;
};
