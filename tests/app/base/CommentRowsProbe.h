#pragma once

// Comment rows for the page bases' tests: plain rows that keep what the base gave them, in place
// of the comment feature's rows. Include from tests only.

#include <memory>
#include <string>

#include "app/base/PXMCommentRows.h"
#include "kit/ui/TableViewCell.h"

namespace test_support {

// The entry row: the count it shows and its field's editing report.
class ProbeInputRow : public kit::TableViewCell {
 public:
  explicit ProbeInputRow(std::string identifier)
      : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(identifier)) {}
  std::string count;
  PXMCommentRows::EditingChange editing;
};

// A comment's row: the comment it shows.
class ProbeCommentRow : public kit::TableViewCell {
 public:
  explicit ProbeCommentRow(std::string identifier)
      : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(identifier)) {}
  std::shared_ptr<PXMCommentModel> comment;
};

class ProbeCommentRows : public PXMCommentRows {
 public:
  void registerRows(kit::TableView& table, const std::string& inputID,
                    const std::string& commentID) const override {
    table.registerClass<ProbeInputRow>(inputID);
    table.registerClass<ProbeCommentRow>(commentID);
  }
  std::shared_ptr<kit::TableViewCell> inputRow(kit::TableView& table, const std::string& inputID,
                                               kit::IndexPath indexPath, EditingChange editing,
                                               const std::string& count) const override {
    auto row = table.dequeueReusableCell<ProbeInputRow>(inputID, indexPath);
    row->editing = std::move(editing);
    row->count = count;
    return row;
  }
  std::shared_ptr<kit::TableViewCell> commentRow(
      kit::TableView& table, const std::string& commentID, kit::IndexPath indexPath,
      std::shared_ptr<PXMCommentModel> comment) const override {
    auto row = table.dequeueReusableCell<ProbeCommentRow>(commentID, indexPath);
    row->comment = std::move(comment);
    return row;
  }
};

}  // namespace test_support
