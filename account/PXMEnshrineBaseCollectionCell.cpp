#include "account/PXMEnshrineBaseCollectionCell.h"

#include <cmath>
#include <optional>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMListPageController.h"
#include "session/PXMUserAccountViewModel.h"
#include "records/PXMCollectionModel.h"

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

// The page's list, a list page hosted in the cell over its login prompt: its list view is the
// kind's, its records the favourites of the kind. Its first loads are quiet, without the shade
// or the no-network view, and keep the list shown exactly while a user is logged in.
class PXMEnshrineBaseCollectionCell::List final
    : public PXMListPageController<std::shared_ptr<PXMCollectionModel>, PXMHostedScreen> {
 public:
  explicit List(PXMEnshrineBaseCollectionCell& cell)
      // The end of the list looks as if more could come and says "啊,没啦!" once pulled.
      : PXMListPageController(cell.listPreset(), {}, {.end = PXMPaging::End::IdleUntilPulled}),
        cell_(cell) {}

  // Page 1. The page and its list hide while no user is logged in, so that the login prompt
  // under them shows and takes the touches.
  void loadData() override {
    const bool shown = PXMUserAccountViewModel::shareUserAccount().isUserLogin();
    view()->setHidden(!shown);
    listView()->setHidden(!shown);
    firstRequest_ = true;
    loadFirstPage({.shade = false});
  }

 protected:
  void setUpList() override { cell_.setUpList(*listView()); }
  bool showsLoadStates() const override { return false; }
  void requestPage(int64_t page, Reply reply) override {
    const bool first = std::exchange(firstRequest_, false);
    PXMDBToNetManager::getCollectionList(
        cell_.requestKeys(page, first),
        [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          reply(PXMListOf<PXMCollectionModel>(content), std::nullopt);
        });
  }
  // Whether the list shows is the login's (loadData), not the load's.
  void showList() override {}
  void firstLoadEnded(Shows shows) override {
    if (shows == Shows::Failure && cell_.replacesFooterOnError()) paging().endList();
  }

 private:
  PXMEnshrineBaseCollectionCell& cell_;
  // The next request is page 1 of a first load.
  bool firstRequest_ = false;
};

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

PXMEnshrineBaseCollectionCell::List& PXMEnshrineBaseCollectionCell::list() const {
  if (!list_) list_ = std::make_shared<List>(const_cast<PXMEnshrineBaseCollectionCell&>(*this));
  return *list_;
}

kit::ScrollView* PXMEnshrineBaseCollectionCell::listView() {
  return list().listView();
}

const std::vector<std::shared_ptr<PXMCollectionModel>>& PXMEnshrineBaseCollectionCell::models()
    const {
  return list().records();
}

int64_t PXMEnshrineBaseCollectionCell::pageNum() const {
  return list().pageIndex();
}

bool PXMEnshrineBaseCollectionCell::footerPages() const {
  return list().paging().footerPages();
}

void PXMEnshrineBaseCollectionCell::loadData() {
  list().loadData();
}

void PXMEnshrineBaseCollectionCell::setUpPage() {
  if (list().isViewLoaded()) return loadData();
  // Loading the page sets up its list and footer and asks for page 1.
  const std::shared_ptr<kit::View>& page = list().view();
  page->setFrame(contentView()->bounds());
  page->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  contentView()->addSubview(page);
}
