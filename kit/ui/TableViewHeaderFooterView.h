#pragma once

#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {

class Label;

// A reusable section header or footer of a table view (the platform's
// UITableViewHeaderFooterView): a content view for the section's own subviews and a text
// label that tables fill with the section's title. Its look follows where the table puts it:
// a light grey bar with dark text in plain tables, small grey text above (header) or below
// (footer) the rows in grouped ones.
class TableViewHeaderFooterView : public View {
 public:
  enum class Role { PlainHeader, PlainFooter, GroupedHeader, GroupedFooter };
  static Color plainBackgroundColor() { return Color::rgb(247, 247, 247); }

  explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
  ~TableViewHeaderFooterView() override;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  View* contentView() const { return contentView_.get(); }
  Label* textLabel();
  Label* detailTextLabel();
  View* backgroundView() const { return backgroundView_.get(); }
  void setBackgroundView(std::shared_ptr<View> view);

  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  // Set by the table before it shows the view.
  void setRole(Role role);
  Role role() const { return role_; }

 private:
  void applyRole();
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> plainBackground_;
  Role role_ = Role::PlainHeader;
};

}  // namespace kit
