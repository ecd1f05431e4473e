#include "app/controls/BDWVerticalLabel.h"

#include <algorithm>
#include <utility>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"

namespace {

// Characters of each paragraph that the label's own text (its size for layout) keeps.
constexpr size_t kSizingLength = 10;
// Enough for the paragraphs of a caption, measured and drawn.
constexpr size_t kCachedLayouts = 16;

// Alignments other than centre and right (justified, natural) are laid out as left.
kit::TextAlignment alignmentOf(int64_t alignment) {
  switch (alignment) {
    case 1:
      return kit::TextAlignment::Center;
    case 2:
      return kit::TextAlignment::Right;
    default:
      return kit::TextAlignment::Left;
  }
}

bool sameOptions(const kit::TextLayoutOptions& a, const kit::TextLayoutOptions& b) {
  return a.maxWidth == b.maxWidth && a.maxHeight == b.maxHeight &&
         a.numberOfLines == b.numberOfLines && a.lineBreakMode == b.lineBreakMode &&
         a.alignment == b.alignment && a.font == b.font && a.color == b.color;
}

}  // namespace

BDWVerticalLabel::BDWVerticalLabel() : BDWFollowImageLabel() {
  build();
}

BDWVerticalLabel::BDWVerticalLabel(const kit::Rect& frame) : BDWFollowImageLabel(frame) {
  build();
}

BDWVerticalLabel::~BDWVerticalLabel() = default;

void BDWVerticalLabel::build() {
  verticalMargin_ = 0;
  autoCut_ = false;
}

void BDWVerticalLabel::setDataSource(std::vector<std::shared_ptr<BDWVerticalLabelItem>> items) {
  dataSource_ = std::move(items);
  setNumberOfLines(0);
  // Neither the layer masks nor the view clips (one setting here).
  setClipsToBounds(false);

  kit::AttributedString sizing;
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    BDWVerticalLabelItem* item = dataSource_[i].get();
    if (!item || item->string().empty()) continue;
    const kit::AttributedString& string = item->string();
    // substring never splits a surrogate pair: a pair at the cut is left out whole.
    sizing.append(string.substring({0, std::min(string.length(), kSizingLength)}));
    if (i + 1 != dataSource_.size()) sizing.append("\n");
    if (!string.attributesAt(0).paragraphStyle) {
      kit::ParagraphStyle style;
      style.lineBreakMode = lineBreakMode();
      style.alignment = alignmentOf(item->textAlignment());
      kit::TextAttributes attributes;
      attributes.paragraphStyle = style;
      kit::AttributedString styled = string;
      styled.addAttributes(attributes, {0, styled.length()});
      item->setString(styled);
    }
  }
  setAttributedText(std::move(sizing));
  setNeedsDisplay();
}

void BDWVerticalLabel::setVerticalMargin(double margin) {
  verticalMargin_ = margin;
  setNeedsDisplay();
}

const kit::TextLayout& BDWVerticalLabel::layoutFor(const kit::AttributedString& string,
                                                   kit::Size box) const {
  kit::TextLayoutOptions options = optionsForRect({{0, 0}, box});
  // Paragraphs are drawn as strings: a truncating line break mode keeps each to one line.
  options.stringDrawing = true;
  for (const CachedLayout& c : layouts_)
    if (sameOptions(c.options, options) && c.string == string) return *c.layout;
  if (layouts_.size() >= kCachedLayouts) layouts_.erase(layouts_.begin());
  auto layout = std::make_unique<kit::TextLayout>(string, options);
  layouts_.push_back({string, options, std::move(layout)});
  return *layouts_.back().layout;
}

std::vector<BDWVerticalLabel::Paragraph> BDWVerticalLabel::paragraphsInRect(
    const kit::Rect& rect) const {
  const kit::Rect textRect = textRectForBounds(rect, numberOfLines());
  const kit::Rect column{textRect.x(), textRect.y(), rect.width(), textRect.height()};
  std::vector<Paragraph> out(dataSource_.size());
  // The running y adds up the paragraphs' heights only: every paragraph after the first lies
  // one margin below the sum of the heights before it.
  double y = 0;
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    const BDWVerticalLabelItem* item = dataSource_[i].get();
    if (!item) continue;
    const kit::Size measured = layoutFor(item->string(), column.size).size();
    const double bw = measured.width, bh = measured.height;
    Paragraph& p = out[i];
    double x = column.x();
    switch (item->textAlignment()) {
      case 1:
        x = std::max(column.width() - bw, 0.0) / 2;
        break;
      case 2:
        x = std::max(column.width() - bw, 0.0);
        break;
      default:
        break;
    }
    p.text = {x, y, bw, bh};
    if (i > 0) p.text.origin.y += verticalMargin_;
    if (const auto& image = item->lastImage()) {
      const kit::Size own = image->size();
      const double height = font().pointSize();
      const double width = own.height > 0 ? own.width / own.height * height : 0;
      p.drawsImage = true;
      if (p.text.width() >= bounds().width() - width) {
        if (isAlwaysShow())
          p.text.size.width = std::max(0.0, p.text.width() - width);
        else
          p.drawsImage = false;
      }
      // From the label's left edge, whatever the alignment.
      p.image = {p.text.width() + imageLeftMargin(), y + 1, width, height};
    }
    y += bh;
  }
  return out;
}

void BDWVerticalLabel::drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) {
  const std::vector<Paragraph> paragraphs = paragraphsInRect(rect);
  for (size_t i = 0; i < dataSource_.size(); ++i) {
    const BDWVerticalLabelItem* item = dataSource_[i].get();
    if (!item) continue;
    const Paragraph& p = paragraphs[i];
    if (!item->string().empty() && p.text.width() > 0)
      layoutFor(item->string(), p.text.size).draw(context, p.text.origin);
    if (p.drawsImage) context.drawImage(*item->lastImage(), p.image);
  }
}
