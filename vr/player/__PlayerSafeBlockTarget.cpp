#include "vr/player/__PlayerSafeBlockTarget.h"

void __PlayerSafeBlockTarget::observeValueForKeyPath(const std::string&,
                                                     kit::PropertyObservable* object,
                                                     const kit::PropertyChange& change) const {
  if (!block_ || change.isPrior || change.kind != kit::PropertyChange::Kind::Setting) return;
  block_(object, change.oldValue, change.newValue);
}
