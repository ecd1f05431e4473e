#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// One video of a PC's list: whether the PC can serve it and a thumbnail of it, the name shown
// and the name under which the PC's HTTP server serves the file.
class FlayScreenModel {
 public:
  // non-zero when the PC can serve the file
  int8_t alive() const { return alive_; }
  void setAlive(int8_t value) { alive_ = value; }
  // 1 when the PC serves a thumbnail of the file
  int8_t thumb() const { return thumb_; }
  void setThumb(int8_t value) { thumb_ = value; }
  // display name; none when its bytes are neither UTF-8 nor GB 18030
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // file name on the PC's HTTP server; none when undecodable
  const std::optional<std::string>& fileName() const { return fileName_; }
  void setFileName(std::optional<std::string> value) { fileName_ = std::move(value); }
  // the cmd of the reply that carried the entry: 256 added videos, 257 transcoded videos
  uint16_t cmd() const { return cmd_; }
  void setCmd(uint16_t value) { cmd_ = value; }

  std::string description() const;

 private:
  int8_t alive_ = 0;
  int8_t thumb_ = 0;
  std::optional<std::string> name_;
  std::optional<std::string> fileName_;
  uint16_t cmd_ = 0;
};
