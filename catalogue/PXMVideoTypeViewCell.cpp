/*
 * Shows a column's name with an icon and a two-line description looked up in a fixed table.
 * setColumModel takes the name from the record, sets the label and passes the name on to
 * changeIconImageWithCate_name, which finds the matching table entry through kindNamed.
 */
#include "catalogue/PXMVideoTypeViewCell.h"

#include <utility>

#include "util/PXMFont.h"
#include "catalogue/PXMMovieColumModel.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

// The names are lookup keys as well as text: they must equal the column names character for
// character, or the row gets no icon. The order of the entries has no effect, as the names differ.
const PXMVideoTypeViewCell::Kind PXMVideoTypeViewCell::kKinds[6] = {
    {"全景视频", "video_icon_view",
     "您在观看的过程中还能移动头部，就像真正身处其中一样，不过可别把自己转晕了..."},
    {"3D美女", "video_icon_beauty",
     "今天带来的短片可以说是限制级了，没有能力承受的同学还是回避下吧，真是业界良心!"},
    {"3D动画", "video_icon_cartoon",
     "总有一些动画，让人惊叹原来人类的想象力可以如此奇妙，表现力可以如此丰富..."},
    {"3D体验", "video_icon_experience",
     "您你是否迷恋超级大场面和呼之欲出的视觉冲击？现在您在手机屏幕上也能体验这种震撼..."},
    {"3D大片", "video_icon_movie",
     "不是只有去电影院才能享受3D大片那种身临其境的感觉，安坐家中也一样享受我们的服务..."},
    {"3D音乐", "video_icon_music",
     "演唱会Live表演结合故事剧情演出的3D立体实拍电影!爆冲想像的超感官体验，即将到来..."},
};

// Compares contents, not pointers. The result points into the static table, so callers must not
// free it and may keep it.
const PXMVideoTypeViewCell::Kind* PXMVideoTypeViewCell::kindNamed(const std::string& name) {
  for (const Kind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

std::shared_ptr<PXMVideoTypeViewCell> PXMVideoTypeViewCell::loadFromNib(
    std::string reuseIdentifier) {
  return std::make_shared<PXMVideoTypeViewCell>(std::move(reuseIdentifier));
}

PXMVideoTypeViewCell::PXMVideoTypeViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  iconImage_ = kit::make<kit::ImageView>();
  iconImage_->setContentMode(kit::ContentMode::ScaleAspectFit);
  contentView()->addSubview(iconImage_);
  nameLabel_ = kit::make<kit::Label>();
  nameLabel_->setFont(kit::Font::boldSystemFont(15));
  nameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  contentView()->addSubview(nameLabel_);
  commit_ = kit::make<kit::Label>();
  commit_->setTextColor(kit::Color::rgb(153, 153, 153));
  commit_->setNumberOfLines(2);
  commit_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  contentView()->addSubview(commit_);
  // The description's font comes from the app's font roles.
  commit_->setFont(PXMFont::shareFont().videoPromptFont());
}

PXMVideoTypeViewCell::~PXMVideoTypeViewCell() = default;

void PXMVideoTypeViewCell::setColumModel(std::shared_ptr<PXMMovieColumModel> model) {
  // The same record passed twice is skipped by pointer, so a name changed inside it is not picked
  // up.
  if (model == columModel_) return;
  columModel_ = std::move(model);
  // A null column and a column without a name share one fallback, so the code below needs no null
  // check.
  const std::string name = columModel_ ? columModel_->cate_name().value_or("") : std::string();
  nameLabel_->setText(name);
  changeIconImageWithCate_name(name);
}

void PXMVideoTypeViewCell::changeIconImageWithCate_name(const std::string& name) {
  const Kind* kind = kindNamed(name);
  if (!kind) {
    iconImage_->setImage(nullptr);
    return;
  }
  iconImage_->setImage(kit::Image::named(kind->icon));
  commit_->setText(kind->description);
}

void PXMVideoTypeViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // In a 70-point row the icon sits at y 15 and spans x 12 to 52. The labels start at 62, and the
  // 74 taken off their width leaves 12 points at the right.
  iconImage_->setFrame({12, (b.height() - 40) / 2, 40, 40});
  nameLabel_->setFrame({62, 10, b.width() - 74, 20});
  // With a height of 70 this gives 34 points, from y 31 to 65, for the two lines.
  commit_->setFrame({62, 31, b.width() - 74, b.height() - 36});
}
