#include "vr/player/Opengles2View.h"

#include <cstdio>

#include "kit/core/Clock.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Object.h"
#include "kit/ui/Application.h"

Opengles2View::Opengles2View(const kit::Rect& frame) : kit::GLView(frame) {
  initOpenglesContext();
}

Opengles2View::~Opengles2View() {
  if (context_) {
    destroyFrameBuffer();
    context_ = nullptr;
    std::printf("clear context \n");
  }
  if (displayLink_) {
    displayLink_->invalidate();
    displayLink_.reset();
  }
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void Opengles2View::pauseDisPlay() {
  if (displayLink_) displayLink_->setPaused(true);
}

void Opengles2View::resumeDisPlay() {
  if (displayLink_)
    displayLink_->setPaused(false);
  else
    createDisplayLink();
  setCurrentContext();
}

void Opengles2View::setCurrentContext() {
  if (context_) context_->makeCurrent();
}

bool Opengles2View::initOpenglesContext() {
  setOpaque(true);
  kit::GLContext* context = kit::GLContext::shared();
  if (!context || !context->makeCurrent()) {
    std::printf("context create error \n");
    std::fflush(stdout);
    return false;
  }
  context_ = context;
  createDisplayLink();
  return true;
}

void Opengles2View::createDisplayLink() {
  deleteDisplayLink();
  // The link calls back through a weak reference (also made inside the constructor): the
  // view may go while a refresh is queued.
  kit::Weak<Opengles2View> weak(this);
  displayLink_ = kit::DisplayLink::create([weak](kit::DisplayLink&) {
    if (auto* self = weak.get()) self->display();
  });
  displayLink_->setFrameInterval(1);
  displayLink_->start();
  auto& center = kit::NotificationCenter::defaultCenter();
  center.addObserver(this, kit::kApplicationDidBecomeActiveNotification, nullptr,
                     [this](const kit::Notification&) { resumeDisPlay(); });
  center.addObserver(this, kit::kApplicationWillResignActiveNotification, nullptr,
                     [this](const kit::Notification&) { pauseDisPlay(); });
}

void Opengles2View::deleteDisplayLink() {
  if (displayLink_) {
    displayLink_->invalidate();
    displayLink_.reset();
  }
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void Opengles2View::cleanOpengles() {
  deleteDisplayLink();
  destroyFrameBuffer();
  context_ = nullptr;
}

double Opengles2View::currentHostTime() const {
  if (!displayLink_) return kit::clock().now();
  return displayLink_->timestamp() + displayLink_->duration();
}

void Opengles2View::drawGL() {
  if (delegate_) delegate_->drawFrame();
}
