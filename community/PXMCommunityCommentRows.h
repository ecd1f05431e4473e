#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/PXMCommentRows.h"

class PXMInputTableViewCell;

// The comment rows of this library for the page bases of app/base: the entry row is a
// PXMInputTableViewCell, a comment's row a PXMCommendTableCell. A page whose entry row carries
// the page's record gives a fill that sets it (before the row shows its count); the others use
// the shared rows. Main thread only.
class PXMCommunityCommentRows : public PXMCommentRows {
 public:
  using FillInput = std::function<void(PXMInputTableViewCell&)>;

  // The rows without a record of the page.
  static const PXMCommunityCommentRows& shared();

  explicit PXMCommunityCommentRows(FillInput fillInput = nullptr);

  void registerRows(kit::TableView& table, const std::string& inputID,
                    const std::string& commentID) const override;
  // The row's field reports its editing to `editing`; the fill runs, then the count shows.
  std::shared_ptr<kit::TableViewCell> inputRow(kit::TableView& table, const std::string& inputID,
                                               kit::IndexPath indexPath, EditingChange editing,
                                               const std::string& count) const override;
  std::shared_ptr<kit::TableViewCell> commentRow(
      kit::TableView& table, const std::string& commentID, kit::IndexPath indexPath,
      std::shared_ptr<PXMCommentModel> comment) const override;

 private:
  FillInput fillInput_;
};
