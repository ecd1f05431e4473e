#pragma once

#include <memory>

#include "app/base/PXMBaseControllerProtocol.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
}  // namespace kit

// A screen that is a table (the platform's table-view controller: its view is the table, whose
// data source and delegate it is), with the base screen's back button and bar look: the
// translucent bar with grey titles, opaque and with a grey bottom line once shown.
class PXMBaseTableViewController : public kit::ViewController,
                                   public PXMBaseControllerProtocol,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate {
 public:
  static constexpr const char* kBackImageName = "back";
  static constexpr const char* kBarImageName = "translucent";

  explicit PXMBaseTableViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);
  ~PXMBaseTableViewController() override;

  // The table, which is the screen's view.
  kit::TableView* tableView();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Pops the screen, animated.
  void backButtonClick() override;

  const std::shared_ptr<kit::Button>& leftButton() const { return leftButton_; }
  void setLeftButton(std::shared_ptr<kit::Button> button) { leftButton_ = std::move(button); }

  // No rows until a screen says otherwise.
  int numberOfRows(kit::TableView* tableView, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* tableView,
                                                 kit::IndexPath indexPath) override;

 private:
  kit::TableViewStyle style_;
  std::shared_ptr<kit::Button> leftButton_;
};
