#include "account/PXMEnshrineBaseCollectionCell.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "session/PXMUserAccountViewModel.h"
#include "records/PXMCollectionModel.h"

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

namespace {

std::vector<std::shared_ptr<PXMCollectionModel>> favouriteRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMCollectionModel>> records;
  if (!content || !content->is_array()) return records;
  for (const nlohmann::json& item : *content)
    if (auto record = PXMCollectionModel::fromJson(item)) records.push_back(std::move(record));
  return records;
}

}  // namespace

kit::AttributedString PXMEnshrineBaseCollectionCell::emptyTitle(const std::string& hint) {
  kit::TextAttributes title;
  title.font = kit::Font::systemFont(15);
  title.foregroundColor = kit::Color::rgb(84, 84, 84);
  kit::TextAttributes line;
  line.font = kit::Font::systemFont(12);
  line.foregroundColor = kit::Color::rgb(173, 173, 173);
  kit::AttributedString text(kEmptyTitle, title);
  text.append("\n" + hint, line);
  return text;
}

PXMEnshrineBaseCollectionCell::PXMEnshrineBaseCollectionCell() {
  setupSuperUI();
}

PXMEnshrineBaseCollectionCell::PXMEnshrineBaseCollectionCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  setupSuperUI();
}

PXMEnshrineBaseCollectionCell::~PXMEnshrineBaseCollectionCell() = default;

void PXMEnshrineBaseCollectionCell::setupSuperUI() {
  setBackgroundColor(kit::Color::rgb(239, 239, 238));
  imageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kNotLoginImageName));
  tipLabel_ = std::make_shared<kit::Label>();
  tipLabel_->setText(kNotLoginText);
  tipLabel_->setFont(PXMFont::shareFont().notLoggedInFont());
  tipLabel_->setTextColor(kit::Color::rgb(173, 173, 173));
  tipLabel_->setTextAlignment(kit::TextAlignment::Center);
  loginButton_ = kit::Button::create();
  loginButton_->setTitle(kLoginTitle, kit::ControlState::Normal);
  loginButton_->titleLabel()->setFont(kit::Font::systemFont(12));
  loginButton_->setTitleColor(kit::Color::rgb(254, 126, 0), kit::ControlState::Normal);
  loginButton_->setBackgroundColor(kit::Color::whiteColor());
  loginButton_->layer().borderWidth = 1;
  loginButton_->layer().borderColor = kit::Color::rgb(208, 208, 208);
  loginButton_->layer().cornerRadius = 3;
  loginButton_->addTarget(this, &PXMEnshrineBaseCollectionCell::loginButtonClick,
                          kit::ControlEvent::TouchUpInside);
  kit::View* content = contentView();
  content->addSubview(imageView_);
  content->addSubview(tipLabel_);
  content->addSubview(loginButton_);
}

void PXMEnshrineBaseCollectionCell::loginButtonClick(kit::Button*) {
  if (loginBlock_) loginBlock_();
}

void PXMEnshrineBaseCollectionCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  const kit::Size image = imageView_->intrinsicContentSize();
  const double imageWidth = std::max(0.0, image.width), imageHeight = std::max(0.0, image.height);
  imageView_->setFrame(
      {std::round((b.width() - imageWidth) / 2), kImageTop, imageWidth, imageHeight});
  const kit::Size text = tipLabel_->sizeThatFits({b.width(), 0});
  const double textTop = kImageTop + imageHeight + kTextGap;
  tipLabel_->setFrame({0, textTop, b.width(), std::ceil(text.height)});
  loginButton_->setFrame({std::round((b.width() - kButtonWidth) / 2),
                          textTop + std::ceil(text.height) + kButtonGap, kButtonWidth,
                          kButtonHeight});
}

void PXMEnshrineBaseCollectionCell::prepareForReuse() {
  kit::CollectionViewCell::prepareForReuse();
  reused_ = true;
}

void PXMEnshrineBaseCollectionCell::setUpPage() {
  if (setUp_) {
    reused_ = false;
    paging_.setPageIndex(1);
    loadData();
    return;
  }
  setUp_ = true;
  kit::ScrollView* list = listView();
  list->setFrame(contentView()->bounds());
  list->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  kit::Weak<PXMEnshrineBaseCollectionCell> weak(this);
  paging_.request = [weak](int64_t page, auto reply) {
    auto* self = weak.get();
    if (!self) return;
    PXMDBToNetManager::getCollectionList(
        self->requestKeys(page, false),
        [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          reply(favouriteRecords(content), std::nullopt);
        });
  };
  paging_.append = [weak](auto records, int64_t) {
    if (auto* self = weak.get())
      for (auto& record : records) self->models_.push_back(std::move(record));
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome outcome) {
    auto* self = weak.get();
    if (self && outcome != PXMPaging::Outcome::Failed) self->reloadList();
  };
  paging_.installFooter(*list);
  list->setHidden(!PXMUserAccountViewModel::shareUserAccount().isUserLogin());
  loadData();
}

void PXMEnshrineBaseCollectionCell::loadFirstPage() {
  paging_.restart();
  listView()->setHidden(!PXMUserAccountViewModel::shareUserAccount().isUserLogin());
  const uint64_t generation = paging_.loadGeneration();
  kit::Weak<PXMEnshrineBaseCollectionCell> weak(this);
  PXMDBToNetManager::getCollectionList(
      requestKeys(1, true),
      [weak, generation](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self || generation != self->paging_.loadGeneration()) return;
        self->models_.clear();
        std::vector<std::shared_ptr<PXMCollectionModel>> records;
        if (!error) records = favouriteRecords(content);
        if (error) {
          if (self->replacesFooterOnError()) self->paging_.endList();
        } else if (!records.empty()) {
          self->models_ = std::move(records);
          self->paging_.firstPageArrived(true);
        } else {
          self->paging_.endList();
        }
        self->reloadList();
      });
}
