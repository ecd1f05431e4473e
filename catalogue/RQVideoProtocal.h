#pragma once

// The pages of the video tab: the tab tells each of them to reload its grid every time it
// comes on screen.
class RQVideoProtocal {
 public:
  virtual ~RQVideoProtocal() = default;
  virtual void reloadUIData() = 0;
};
