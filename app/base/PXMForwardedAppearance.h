#pragma once

#include "kit/ui/ViewController.h"

// Containers that decide nothing about the status bar and rotation themselves: every such
// question goes to one child (the top screen of a stack, the selected tab) and its answer is
// returned unchanged. `shouldAutorotate` is the child's orientation mask being non-empty,
// not the child's own autorotation answer. Without a child the container answers as its base.
template <class Base>
class PXMForwardedAppearance : public Base {
 public:
  using Base::Base;

  kit::StatusBarStyle preferredStatusBarStyle() const override {
    auto* c = answeringChild();
    return c ? c->preferredStatusBarStyle() : Base::preferredStatusBarStyle();
  }
  kit::ViewController* childViewControllerForStatusBarStyle() const override { return answeringChild(); }
  kit::Size preferredContentSize() const override {
    auto* c = answeringChild();
    return c ? c->preferredContentSize() : Base::preferredContentSize();
  }
  kit::View* preferredFocusedView() const override {
    auto* c = answeringChild();
    return c ? c->preferredFocusedView() : Base::preferredFocusedView();
  }
  kit::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
    auto* c = answeringChild();
    return c ? c->preferredStatusBarUpdateAnimation() : Base::preferredStatusBarUpdateAnimation();
  }
  unsigned supportedInterfaceOrientations() const override {
    auto* c = answeringChild();
    return c ? c->supportedInterfaceOrientations() : Base::supportedInterfaceOrientations();
  }
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    auto* c = answeringChild();
    return c ? c->preferredInterfaceOrientationForPresentation()
             : Base::preferredInterfaceOrientationForPresentation();
  }
  bool prefersStatusBarHidden() const override {
    auto* c = answeringChild();
    return c ? c->prefersStatusBarHidden() : Base::prefersStatusBarHidden();
  }
  bool shouldAutorotate() const override {
    auto* c = answeringChild();
    return c && c->supportedInterfaceOrientations() != 0;
  }

 protected:
  // The child that answers (null: none).
  virtual kit::ViewController* answeringChild() const = 0;
};
