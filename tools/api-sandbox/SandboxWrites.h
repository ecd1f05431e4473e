#pragma once

// What the users wrote during one run of the sandbox: favourites, ratings, follows, comments,
// posts and watch history, kept in memory so that the reads after a write show it as the
// server would (the lists hold the new entries and lose the removed ones, the counts follow,
// a favourite added twice is refused). The data files stay as they are; a new run starts from
// them again.

#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <string>

namespace sandbox {

class UserWrites {
 public:
  // The data files' answer of a path for some parameters, tokens replaced (for what a write
  // must compare with: the favourites the files already give a user).
  using DataAnswer = std::function<nlohmann::json(const std::string& path,
                                                  const nlohmann::json& params)>;

  // `dataDir` is searched for the records that a write names only by id (the name and poster
  // of a video added to the favourites or the history, a followed topic, a commenter).
  UserWrites(std::string dataDir, DataAnswer dataAnswer);
  ~UserWrites();
  UserWrites(const UserWrites&) = delete;
  UserWrites& operator=(const UserWrites&) = delete;

  // Takes the data files' answer `envelope` of an API request of `path` with `params`: a write
  // that the answer lets succeed is kept (and its answer may change: a favourite the user has
  // already gets status 25); a read gets what the writes changed. Other paths pass unchanged.
  // Thread-safe.
  void apply(const std::string& path, const nlohmann::json& params, nlohmann::json& envelope,
             const std::string& baseURL);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sandbox
