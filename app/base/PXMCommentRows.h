#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/TableView.h"

class PXMCommentModel;

// The rows of a page's comment section that the comment feature draws: the entry row (the
// user's avatar beside a field that invites a comment and tells the count) and a comment's row.
// The page bases here (PXMDetailController, PXMWebHeadedController) lay out the section but may
// not include a feature, so the page gives its base these rows (the comment feature's are
// community/PXMCommunityCommentRows.h). Main thread only.
class PXMCommentRows {
 public:
  // Tells whether the entry row's field is being edited: true when it begins, false when it
  // ends.
  using EditingChange = std::function<void(bool editing)>;

  virtual ~PXMCommentRows() = default;

  // Registers the entry row under `inputID` and a comment's row under `commentID`.
  virtual void registerRows(kit::TableView& table, const std::string& inputID,
                            const std::string& commentID) const = 0;
  // The entry row at `indexPath` (registered under `inputID`), showing `count` comments;
  // `editing` hears its field's editing.
  virtual std::shared_ptr<kit::TableViewCell> inputRow(kit::TableView& table,
                                                       const std::string& inputID,
                                                       kit::IndexPath indexPath,
                                                       EditingChange editing,
                                                       const std::string& count) const = 0;
  // The row of `comment` at `indexPath` (registered under `commentID`).
  virtual std::shared_ptr<kit::TableViewCell> commentRow(
      kit::TableView& table, const std::string& commentID, kit::IndexPath indexPath,
      std::shared_ptr<PXMCommentModel> comment) const = 0;
};
