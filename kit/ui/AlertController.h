#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ViewController.h"

namespace kit {

class Button;
class TextField;
class View;

enum class AlertControllerStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

// One button of an alert (the platform's UIAlertAction). The handler runs after the alert
// has been dismissed.
struct AlertAction {
  std::string title;
  AlertActionStyle style = AlertActionStyle::Default;
  std::function<void(const AlertAction&)> handler;
  bool enabled = true;
};

// An alert or action sheet (the platform's UIAlertController), shown with
// presentViewController: it covers the screen with a dimming layer (the presenting screen
// stays visible under it) and fades in. An alert is a 270-point box in the middle with the
// title, the message, optional text fields and the buttons (side by side when there are two,
// otherwise one under the other, cancel last); an action sheet sits at the bottom with its
// cancel button in a group of its own. Tapping a button dismisses the alert, then runs the
// action's handler; tapping outside an action sheet does what its cancel button does.
class AlertController : public ViewController {
 public:
  AlertController(std::string title, std::string message, AlertControllerStyle style);
  static std::shared_ptr<AlertController> create(const std::string& title, const std::string& message,
                                                 AlertControllerStyle style);
  ~AlertController() override;

  AlertControllerStyle preferredStyle() const { return style_; }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& message);

  // At most one cancel action is kept (as the platform insists).
  void addAction(AlertAction action);
  const std::vector<AlertAction>& actions() const { return actions_; }
  void setActionEnabled(size_t index, bool enabled);
  // The action drawn bold (an alert's default); none when nullopt or out of range.
  const AlertAction* preferredAction() const;
  void setPreferredAction(std::optional<size_t> index);

  // Alerts only: a text field, configured by `configuration` when given.
  void addTextField(const std::function<void(TextField&)>& configuration = nullptr);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // The button of each action (in the actions' order), once the view is loaded.
  Button* buttonForAction(size_t index) const;
  // The box (alert) or the group of actions (sheet) in the view.
  View* contentView() const;

  void loadView() override;
  void viewWillLayoutSubviews() override;
  // The screen under the alert keeps deciding the status bar and the orientations.
  ViewController* childViewControllerForStatusBarStyle() const override { return presentingViewController(); }
  ViewController* childViewControllerForStatusBarHidden() const override { return presentingViewController(); }
  unsigned supportedInterfaceOrientations() const override;

  static constexpr double kAlertWidth = 270;
  static constexpr double kDimAlpha = 0.4;
  static constexpr double kFadeDuration = 0.25;

 protected:
  void animatePresentationTransition(bool presenting, View& view, const Rect& frame,
                                     std::function<void()> completion) override;

 private:
  class RootView;
  void build();
  void layoutAlert();
  void layoutSheet();
  void actionTapped(size_t index);
  void backgroundTapped();

  AlertControllerStyle style_;
  std::string message_;
  std::vector<AlertAction> actions_;
  std::optional<size_t> preferred_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<View> box_;
  std::shared_ptr<View> cancelBox_;
  std::shared_ptr<View> titleLabel_;
  std::shared_ptr<View> messageLabel_;
  std::vector<std::shared_ptr<View>> separators_;
  bool acting_ = false;
};

}  // namespace kit
