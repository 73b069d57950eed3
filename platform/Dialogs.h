// The message dialog and the folder picker.
#pragma once

#include <initializer_list>
#include <string>

namespace platform {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// Shows message modally with the type's title and icon ("情報" for
// information) and exactly the given buttons, none of them default; Escape
// presses Cancel where the box has it, else No, else OK, and nothing in a
// box without any of them. Returns the modal result of the button pressed, mrCancel
// when the box was closed otherwise.
int MessageDlg(const std::string& message, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               int helpContext);

inline constexpr char SConfirmCreateDir[] = "指定されたディレクトリが存在しません。作成しますか？";
inline constexpr char SCannotCreateDir[] = "ディレクトリを作成できません";

enum class TSelectDirOpt { sdAllowCreate = 1, sdPerformCreate = 2, sdPrompt = 4 };
struct TSelectDirOpts {
  unsigned bits = 0;
  constexpr TSelectDirOpts(std::initializer_list<TSelectDirOpt> options) {
    for (auto option : options) bits |= static_cast<unsigned>(option);
  }
  constexpr bool Has(TSelectDirOpt option) const { return bits & static_cast<unsigned>(option); }
};

// The folder picker (TSelectDirDlg). Starts in the process's current folder;
// every folder opened in it becomes the current folder at once. On OK
// returns true with directory set to the chosen folder, without a trailing
// separator (a root keeps its own); with sdAllowCreate a new name may be
// typed, with sdPrompt the user is asked "指定されたディレクトリが存在しません。作成しますか？"
// (no keeps the picker open), with sdPerformCreate the folder is created,
// missing parents included, once the picker has closed (SCannotCreateDir
// when that fails). Its help button hands helpContext to the platform's
// help system, where there is one.
bool SelectDirectory(std::string& directory, TSelectDirOpts options, int helpContext);

}  // namespace platform
