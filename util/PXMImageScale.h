#pragma once

// Fixed proportions of header pictures and blocks. The heights are for a 375-point-wide
// screen; callers scale them by (screen width / 375).
class PXMImageScale {
 public:
  PXMImageScale() = delete;

  // Width-to-height ratio of the user-centre head picture: height = width / ratio.
  static constexpr double userCenterHeadImageScale() { return 375.0 / 223.0; }
  // Width-to-height ratio of the topic pictures (big topic cells and topic headers).
  static constexpr double themeRoundImageScale() { return 375.0 / 211.0; }
  // Reference height of the company-description block of a topic header.
  static constexpr double companyDesHeight() { return 120.0; }
  // Reference height of the header block of a custom topic.
  static constexpr double customHeight() { return 86.0; }
};
