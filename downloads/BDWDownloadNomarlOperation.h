#pragma once

#include <cstdint>

#include "downloads/BDWDownloadOperation.h"

// The task kind for a single video file. Its body finishes at once when the final file is
// already in the task folder (and has the length of the version it was taken from, when that
// is known); otherwise it asks the server whether the file exists and how long it is, opens
// (or reopens) the temporary file "<name><ext>.tmp" in the task folder, transfers the rest of
// the file from the bytes already on disk when they are of the same version of the remote
// file (else the whole file again), and flushes and renames it to "<name><ext>" once the file
// is whole.
//
// Completions (posted to the main queue): success gives the final file's "file://" URL;
// failures are "网络文件不存在" (3) when the server refuses the file, "空间不足" (2) when the
// disk took fewer bytes than arrived, "已取消" (1) for a pause, a cancel or any other end of
// the transfer, "文件路径不可访问" (-1) when the temporary file cannot be opened or renamed.
class BDWDownloadNomarlOperation : public BDWDownloadOperation {
 public:
  static constexpr const char* kClassName = "BDWDownloadNomarlOperation";

  static std::shared_ptr<BDWDownloadNomarlOperation> initWithUrlStr(
      const std::optional<std::string>& url, const std::optional<std::string>& fileName,
      double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
      CompletionBlock completion);

  ~BDWDownloadNomarlOperation() override;
  const char* className() const override { return kClassName; }

  void main() override;
  // "file://" and the task folder and the final file name, percent-escaped, for a finished
  // task whose folder holds anything; else nullopt and an error of code -1.
  std::optional<std::string> locaPlayUrlStrWithError(
      std::optional<kit::Error>* error) const override;

  // Steps of the body.
  bool checkLocalDownloadState();
  bool checkNetworkFileIsExit();
  // The remote length in bytes; -1 when it cannot be had. Raises `fileSize`.
  double getDownloadSize();
  bool prepareForCurl();
  bool downloadUseCurl();

  int64_t localLength() const { return localLength_.load(); }
  int64_t downloadLength() const { return downloadLength_.load(); }
  bool isCurlError() const { return curlError_.load(); }

 protected:
  Ptr newTaskOfSameKind(const std::optional<std::string>& url,
                        const std::optional<std::string>& fileName, double fileSize,
                        const std::optional<std::string>& placeHolder, ProgressBlock progress,
                        CompletionBlock completion) const override;

 private:
  friend class BDWDownloadOperation;
  BDWDownloadNomarlOperation() = default;

  std::string tempPath() const;
  std::string savePath() const;
  void closeFile();
  // Flushes and renames the temporary file to the final one and finishes; a failed flush or
  // rename is an error.
  void finishWithFinalFile();
  bool finishedFileIsWhole() const override;
  // The finished file is there, not empty, and whole (finishedFileIsWhole).
  bool filesAreWholeOnDisk() const override;
  int64_t bytesOfFilesOnDisk() const override;
  void renameFilesFrom(const std::string& oldFolderName) override {
    takeFileNamesOfFolder(oldFolderName);
  }
  bool isOwnFile(const std::string& file, const std::string& folderName) const override {
    return isWholeFileOf(file, folderName);
  }

  int fd_ = -1;  // the temporary file while the body prepares and transfers
  std::atomic<int64_t> localLength_{0};
  std::atomic<int64_t> downloadLength_{0};
  std::atomic<bool> curlError_{false};
  int64_t remoteLength_ = -1;  // from the size probe
  BDWDownloadTransfer::Validator probedVersion_;  // what the size probe said of the file
};
