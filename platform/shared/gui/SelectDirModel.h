// The folder picker's rules, shared by both window backends: what it lists
// for a folder, which folder its OK hands back, when a folder that does not
// exist may be chosen, and how a chosen one is created. Paths are the
// system's own bytes throughout; a backend may show a lossy rendering of
// them, but what the picker returns is never rendered text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace platform {

// The file system as the picker uses it; each backend supplies the real one.
class PickerFileSystem {
 public:
  virtual ~PickerFileSystem() = default;
  // The process's current folder, absolute.
  virtual std::string CurrentFolder() = 0;
  // Makes folder the process's current folder; false when it cannot be entered.
  virtual bool SetCurrentFolder(const std::string& folder) = 0;
  // The names of folder's subfolders, in the order the picker lists them.
  virtual std::vector<std::string> Subfolders(const std::string& folder) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  // Creates folder, whose parent exists; false when that fails.
  virtual bool CreateFolder(const std::string& folder) = 0;
};

// One line of the picker's folder list.
struct PickerEntry {
  std::string folder;  // the folder this line opens
  std::string name;    // the text listed: the root, or the folder's own name
  int depth;           // indentation level
};

class SelectDirModel {
 public:
  // Opens the process's current folder. agreeToCreate asks the user whether
  // a folder that does not exist may be made (with sdPrompt).
  SelectDirModel(PickerFileSystem& system, TSelectDirOpts options, std::function<bool()> agreeToCreate);

  // Makes folder the process's current folder at once and lists it; false,
  // with nothing changed, when it cannot be entered.
  bool Open(const std::string& folder);

  // The folder open now, as the system names it.
  const std::string& Folder() const { return folder_; }
  // The open folder's ancestors from the root down, the folder itself, then
  // its subfolders one level deeper.
  const std::vector<PickerEntry>& Entries() const { return entries_; }
  // The index of the open folder's own line in Entries().
  std::size_t OpenEntry() const { return openEntry_; }

  // OK pressed. typed is the name box's text when the user has edited it,
  // nothing when it still shows the open folder; a typed name is taken as
  // typed, relative to the open folder. Returns the folder to hand back,
  // without a trailing separator (a root keeps its own), or nothing when
  // the picker stays open: a folder that does not exist is chosen only with
  // sdAllowCreate and, with sdPrompt, once the user has agreed.
  std::optional<std::string> Confirm(const std::optional<std::string>& typed);

  // Once the picker has closed with OK: with sdPerformCreate, creates the
  // chosen folder and every missing folder above it. Throws SCannotCreateDir
  // when that fails.
  void CreateChosen(const std::string& chosen);

 private:
  PickerFileSystem& system_;
  TSelectDirOpts options_;
  std::function<bool()> agreeToCreate_;
  std::string folder_;
  std::vector<PickerEntry> entries_;
  std::size_t openEntry_ = 0;
};

}  // namespace platform
