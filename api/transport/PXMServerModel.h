#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/KeyedArchive.h"

// The envelope of every API reply: the outcome code "status", the server's text for it
// "status_desc" and the payload "content" (as a rule an array, but whatever JSON value the
// server sent). Archived by the response cache under the class name "PXMServerModel".
class PXMServerModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMServerModel";
  static constexpr const char* kStatusKey = "status";
  static constexpr const char* kStatusDescKey = "status_desc";
  static constexpr const char* kContentKey = "content";

  PXMServerModel() = default;

  // The payload, or nullptr for none. Shared and immutable, so envelopes can be copied cheaply.
  const nlohmann::json* content() const { return content_.get(); }
  std::shared_ptr<const nlohmann::json> sharedContent() const { return content_; }
  // A string is read as JSON text and its parsed value is kept (nullptr when the text is
  // not JSON); any other value is kept as it is (a JSON null is kept as a JSON null, not as
  // nullptr).
  void setContent(const nlohmann::json& content);
  void setContent(nlohmann::json&& content);  // the same, moving a value in
  // The content read from JSON text, as a string content is read.
  void setContentFromText(std::string_view text);
  void setContentNil() { content_.reset(); }

  std::optional<int64_t> status() const { return status_; }
  void setStatus(std::optional<int64_t> status) { status_ = status; }

  const std::optional<std::string>& status_desc() const { return status_desc_; }
  void setStatus_desc(std::optional<std::string> text) { status_desc_ = std::move(text); }

  // The digest of the reply bytes the envelope was made from (PXMParseReply sets it); empty
  // for an envelope made otherwise or read back from an archive. Not archived: the response
  // cache keeps it beside the archive, to tell the same reply arriving again.
  const std::string& replyDigest() const { return replyDigest_; }
  void setReplyDigest(std::string digest) { replyDigest_ = std::move(digest); }

  // A content whose JSON text is longer than this is archived as that text.
  static constexpr size_t kLongContentBytes = 64 * 1024;

  // The JSON text the content was parsed from, as the reply carried it (PXMParseReply sets it
  // for an array or object content); null otherwise. A long one is archived as it is instead
  // of the content being written out again. Not archived itself; the content set later drops
  // it.
  const std::shared_ptr<const std::string>& contentText() const { return contentText_; }
  void setContentText(std::shared_ptr<const std::string> text) { contentText_ = std::move(text); }

  // Writes "status", "status_desc" and "content", in that order; absent ones are left out.
  // "content" is a property-list value, or the content's JSON text where no property list can
  // hold it as it is or where it is long; initWithCoder reads either.
  void encode(kit::Coder& coder) const override;
  // Reads the three keys back through the setters.
  static std::shared_ptr<PXMServerModel> initWithCoder(const kit::Coder& coder);

  // The JSON text of the properties that are present, keyed by property name.
  std::string description() const;

 private:
  std::shared_ptr<const nlohmann::json> content_;
  std::shared_ptr<const std::string> contentText_;
  std::optional<int64_t> status_;
  std::optional<std::string> status_desc_;
  std::string replyDigest_;
};
