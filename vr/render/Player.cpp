#include "vr/render/Player.h"

#include "vr/render/PlayerRender.h"

std::unique_ptr<Player> Player::create(HeadTracking tracking) {
  std::unique_ptr<Player> player(new Player());
  player->render_ = std::make_unique<PlayerRender>(std::move(tracking));
  return player;
}

Player::~Player() = default;

void Player::destroy() {
  render_.reset();
}

bool Player::init() {
  return render_ && render_->init();
}

void Player::setPlayModel(int32_t model) {
  if (render_) render_->setPlayModel(model);
}

void Player::draw(GLenum lumaTarget, GLuint luma, GLenum chromaTarget, GLuint chroma) {
  if (render_) render_->draw(lumaTarget, luma, chromaTarget, chroma);
}

void Player::setVideoSize(int32_t width, int32_t height) {
  if (render_) render_->setVideoSize(width, height);
}

void Player::setWindowSize(int32_t width, int32_t height) {
  if (render_) render_->setWindowSize(width, height);
}

void Player::setGlassInfo(const pxm_glass_numbers& glass, float wm, float hm, float eyelen,
                          float z) {
  if (render_) render_->setGlassInfo(glass, wm, hm, eyelen, z);
}

void Player::setZoom(float zoom) {
  if (render_) render_->setZoom(zoom);
}

void Player::setDistortionFlag(bool on) {
  if (render_) render_->setDistortionFlag(on);
}
