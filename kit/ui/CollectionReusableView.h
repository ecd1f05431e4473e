#pragma once

#include <string>

#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/View.h"

namespace kit {

// A view that a collection view places and reuses (the platform's UICollectionReusableView):
// the base of cells and of supplementary views such as section headers and footers.
class CollectionReusableView : public View {
 public:
  using View::View;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Set by the collection view when it makes the view for an identifier.
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  // Called before the view is handed out again.
  virtual void prepareForReuse() {}
  // Takes the frame, transform, alpha and visibility that the layout gave.
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);
  // With estimated sizes: the attributes this view would like (the default keeps the size
  // unless sizeThatFits answers another).
  virtual CollectionViewLayoutAttributes preferredLayoutAttributesFitting(const CollectionViewLayoutAttributes& attributes);

 private:
  std::string reuseIdentifier_;
};

}  // namespace kit
