// The folder picker's rules (see SelectDirModel.h).
#include "platform/shared/gui/SelectDirModel.h"

#include <utility>

#include "platform/Exception.h"
#include "platform/PathJoin.h"
#include "platform/shared/gui/SelectDirPath.h"

namespace platform {

SelectDirModel::SelectDirModel(PickerFileSystem& system, TSelectDirOpts options,
                               std::function<bool()> agreeToCreate)
    : system_(system), options_(options), agreeToCreate_(std::move(agreeToCreate)) {
  Open(system_.CurrentFolder());
}

bool SelectDirModel::Open(const std::string& folder) {
  // Fails before any member is touched, so the old listing stays whole.
  if (!system_.SetCurrentFolder(folder)) return false;
  // The system's own name for where that led ("d:" on Windows is the
  // drive's current folder), in the form the picker hands back.
  const select_dir::FolderPath here = select_dir::Split(system_.CurrentFolder());
  folder_ = select_dir::Join(here);
  entries_.clear();
  std::string chain = here.root;
  int depth = 0;
  if (!chain.empty()) entries_.push_back({chain, chain, depth++});
  for (const std::string& name : here.names) {
    chain = JoinPath(chain, name);
    entries_.push_back({chain, name, depth++});
  }
  // Taken before the subfolders are added, while the last entry is still the open folder. For
  // /srv/data the entries are "/", "srv" and "data" at depths 0, 1 and 2, so this is 2 and the
  // subfolders follow at depth 3.
  openEntry_ = entries_.empty() ? 0 : entries_.size() - 1;
  for (const std::string& name : system_.Subfolders(folder_))
    entries_.push_back({JoinPath(folder_, name), name, depth});
  return true;
}

std::optional<std::string> SelectDirModel::Confirm(const std::optional<std::string>& typed) {
  const std::string folder = typed ? select_dir::Resolve(folder_, *typed) : folder_;
  if (folder.empty()) return std::nullopt;
  // An existing folder is accepted whatever the options say; they matter only for a missing one.
  if (system_.IsFolder(folder)) return folder;
  if (!options_.Has(TSelectDirOpt::sdAllowCreate)) return std::nullopt;
  // The question is put only with sdPrompt, and a refusal keeps the picker open.
  if (options_.Has(TSelectDirOpt::sdPrompt) && !agreeToCreate_()) return std::nullopt;
  return folder;
}

void SelectDirModel::CreateChosen(const std::string& chosen) {
  // SelectDirectory calls this before it assigns its result, so a throw leaves the caller's
  // directory as it was.
  if (!options_.Has(TSelectDirOpt::sdPerformCreate) || system_.IsFolder(chosen)) return;
  const select_dir::FolderPath path = select_dir::Split(chosen);
  std::string chain = path.root;
  // Works from the root down so that each parent exists before its child is created: with only /a
  // present, /a/b/c makes /a/b, then /a/b/c. A failure midway leaves the folders already made.
  for (const std::string& name : path.names) {
    chain = JoinPath(chain, name);
    if (!system_.IsFolder(chain) && !system_.CreateFolder(chain)) throw Exception(SCannotCreateDir);
  }
}

}  // namespace platform
