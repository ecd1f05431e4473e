#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieColumModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// The first row of a column on the watch-video home: the column's kind, an icon and a short
// description chosen by its exact name. Built in code.
class PXMVideoTypeViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "videoTypeViewID";

  // One column kind: its name, icon and description.
  struct Kind {
    const char* name;
    const char* icon;
    const char* description;
  };
  static const Kind kKinds[6];
  // The kind of an exact column name, or none.
  static const Kind* kindNamed(const std::string& name);

  static double height() { return 70; }
  static std::shared_ptr<PXMVideoTypeViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMVideoTypeViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMVideoTypeViewCell() override;

  const std::shared_ptr<PXMMovieColumModel>& columModel() const { return columModel_; }
  // A record other than the one shown sets the icon and description from its name.
  void setColumModel(std::shared_ptr<PXMMovieColumModel> model);
  // The icon and description of a kind's name; any other name takes the icon away and leaves
  // the description as it was.
  void changeIconImageWithCate_name(const std::string& name);

  kit::ImageView* iconImage() const { return iconImage_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::Label* commit() const { return commit_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMMovieColumModel> columModel_;
  std::shared_ptr<kit::ImageView> iconImage_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::Label> commit_;
};
