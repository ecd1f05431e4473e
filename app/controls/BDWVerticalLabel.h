#pragma once

#include <memory>
#include <vector>

#include "app/controls/BDWFollowImageLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"

// A label of stacked paragraphs, each with its own alignment and trailing image, drawn from
// the top with `verticalMargin` before every paragraph but the first (title-and-summary
// blocks of list cells). The label's own lastImage is not drawn; each paragraph has its own.
class BDWVerticalLabel : public BDWFollowImageLabel {
 public:
  BDWVerticalLabel();
  explicit BDWVerticalLabel(const kit::Rect& frame);
  ~BDWVerticalLabel() override;

  // Items that are null or have an empty string are skipped. Gives every item without a
  // paragraph style one (the label's line break mode, the item's alignment) and sets the
  // label's text to the first 10 UTF-16 units of each paragraph, one per line, so that the
  // label sizes itself for one short line per paragraph. Lines are unlimited from then on.
  const std::vector<std::shared_ptr<BDWVerticalLabelItem>>& dataSource() const {
    return dataSource_;
  }
  void setDataSource(std::vector<std::shared_ptr<BDWVerticalLabelItem>> items);

  // The extra offset of every paragraph after the first.
  double verticalMargin() const { return verticalMargin_; }
  void setVerticalMargin(double margin);

  bool isAutoCut() const { return autoCut_; }
  void setAutoCut(bool autoCut) { autoCut_ = autoCut; }

  // Where drawTextInRect puts each item of the data source (empty for a null item).
  struct Paragraph {
    kit::Rect text;
    kit::Rect image;  // where the item's image goes, when it has one
    bool drawsImage = false;
  };
  std::vector<Paragraph> paragraphsInRect(const kit::Rect& rect) const;

  void drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) override;

 private:
  void build();
  // A layout of `string` in a box, kept while the same text is asked for in the same box.
  const kit::TextLayout& layoutFor(const kit::AttributedString& string, kit::Size box) const;

  std::vector<std::shared_ptr<BDWVerticalLabelItem>> dataSource_;
  double verticalMargin_ = 0;
  bool autoCut_ = false;

  struct CachedLayout {
    kit::AttributedString string;
    kit::TextLayoutOptions options;
    std::unique_ptr<kit::TextLayout> layout;
  };
  mutable std::vector<CachedLayout> layouts_;
};
