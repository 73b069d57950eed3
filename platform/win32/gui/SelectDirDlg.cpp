// Stands in for the class library's folder picker on Win32: the widgets of
// a window of the layer's own (the name box, the folder list, the drive list
// and the OK, cancel and help buttons) over the picker's shared rules, and
// the Windows file system they browse through the wide API. Choosing a drive
// opens that drive's own current folder.
#include <algorithm>
#include <vector>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/shared/gui/Backend.h"
#include "platform/shared/gui/FramePlacement.h"
#include "platform/shared/gui/SelectDirModel.h"
#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/LongPath.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::Widen;

enum : int { kNameEdit = 100, kFolderLabel, kFolderList, kDriveList, kHelpButton, kNameLabel, kDriveLabel };

// The system's current folder stays below MAX_PATH (with or without the
// \\?\ form): a folder deeper than that is held here as the picker's own
// current folder, for as long as the system's stays where it was, and every
// listing and test reaches it in the long form.
class WindowsFolders final : public PickerFileSystem {
 public:
  std::string CurrentFolder() override {
    const std::wstring system = SystemCurrentFolder();
    if (!deep_.empty() && system == deepFrom_) return Narrow(deep_);
    deep_.clear();
    return Narrow(system);
  }
  bool SetCurrentFolder(const std::string& folder) override {
    const std::wstring full = win32::FullPath(Widen(folder));
    if (win32::NeedsLongForm(full)) {
      if (!IsFolder(folder)) return false;
      deep_ = full;
      deepFrom_ = SystemCurrentFolder();
      return true;
    }
    if (!SetCurrentDirectoryW(Widen(folder).c_str())) return false;
    deep_.clear();
    return true;
  }
  // Hidden and system folders are left out; the rest in the file system's
  // own order of names, letter case ignored.
  std::vector<std::string> Subfolders(const std::string& folder) override {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const std::wstring wide = Widen(folder);
    const std::wstring pattern = wide + (wide.ends_with(L'\\') ? L"*" : L"\\*");
    HANDLE listing = FindFirstFileW(win32::SystemPath(pattern).c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        const bool folderEntry = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool hidden = entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (folderEntry && !hidden && name != L"." && name != L"..") names.push_back(name);
      } while (FindNextFileW(listing, &entry));
      FindClose(listing);
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
      return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::vector<std::string> narrow;
    for (const std::wstring& name : names) narrow.push_back(Narrow(name));
    return narrow;
  }
  bool IsFolder(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(win32::SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool CreateFolder(const std::string& folder) override {
    return CreateDirectoryW(win32::SystemPath(folder).c_str(), nullptr) || IsFolder(folder);
  }

 private:
  static std::wstring SystemCurrentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
  }
  std::wstring deep_;      // the current folder when it is too deep for the system's; else empty
  std::wstring deepFrom_;  // the system's current folder when deep_ was taken
};

struct Picker {
  SelectDirModel& model;
  HWND window = nullptr;
  std::wstring shownName;  // what the name box was filled with
  std::optional<std::string> chosen;
  bool done = false;
};

void FillDrives(Picker& picker) {
  HWND drives = GetDlgItem(picker.window, kDriveList);
  SendMessageW(drives, CB_RESETCONTENT, 0, 0);
  const std::wstring current = Widen(picker.model.Folder());
  const DWORD mask = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if (!(mask & (1u << letter))) continue;
    const std::wstring root{static_cast<wchar_t>(L'a' + letter), L':'};
    int index =
        static_cast<int>(SendMessageW(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str())));
    if (!current.empty() && towlower(current[0]) == root[0]) SendMessageW(drives, CB_SETCURSEL, index, 0);
  }
}

// The open folder in the label and the name box, its list and the drives.
void Show(Picker& picker) {
  picker.shownName = Widen(picker.model.Folder());
  SetDlgItemTextW(picker.window, kFolderLabel, picker.shownName.c_str());
  SetDlgItemTextW(picker.window, kNameEdit, picker.shownName.c_str());
  HWND list = GetDlgItem(picker.window, kFolderList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const PickerEntry& entry : picker.model.Entries()) {
    const std::wstring line =
        std::wstring(static_cast<std::size_t>(entry.depth) * 2, L' ') + Widen(entry.name);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(list, LB_SETCURSEL, picker.model.OpenEntry(), 0);
  FillDrives(picker);
}

void Open(Picker& picker, const std::string& folder) {
  if (picker.model.Open(folder)) Show(picker);
}

void OpenSelected(Picker& picker) {
  const LRESULT index = SendDlgItemMessageW(picker.window, kFolderList, LB_GETCURSEL, 0, 0);
  const std::vector<PickerEntry>& entries = picker.model.Entries();
  if (index >= 0 && static_cast<std::size_t>(index) < entries.size())
    Open(picker, entries[static_cast<std::size_t>(index)].folder);
}

// A drive chosen: "d:" leads to that drive's own current folder.
void OpenDrive(Picker& picker) {
  HWND drives = GetDlgItem(picker.window, kDriveList);
  LRESULT index = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  if (index < 0) return;
  wchar_t drive[8] = {};
  SendMessageW(drives, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(drive));
  Open(picker, Narrow(drive));
}

// OK: a name box still showing the open folder stands for that folder;
// anything else is the user's text, as typed.
void Confirm(Picker& picker) {
  const std::wstring typed = WindowText(GetDlgItem(picker.window, kNameEdit));
  picker.chosen =
      picker.model.Confirm(typed == picker.shownName ? std::nullopt : std::optional(Narrow(typed)));
  picker.done = picker.chosen.has_value();
}

// Enter confirms with OK wherever the focus is but on another button, so
// OK keeps the default frame while the focus is in the name box or either
// list.
void FrameOkAsDefault(HWND window) {
  for (int id : {int{IDOK}, int{IDCANCEL}, int{kHelpButton}})
    SendDlgItemMessageW(window, id, BM_SETSTYLE, id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

LRESULT CALLBACK PickerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* picker = reinterpret_cast<Picker*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!picker) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_NEXTDLGCTL:
      // The dialog keys move the focus by asking the window, as they ask a
      // dialog: a label's underlined letter names the control after it.
      SetFocus(LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                              : GetNextDlgTabItem(window, GetFocus(), wParam != 0));
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Enter in the folder list opens the folder; elsewhere it is OK.
          if (GetFocus() == GetDlgItem(window, kFolderList))
            OpenSelected(*picker);
          else
            InvokeHandler([picker] { Confirm(*picker); });
          return 0;
        case IDCANCEL:
          picker->done = true;
          return 0;
        case kNameEdit:
          if (HIWORD(wParam) == EN_SETFOCUS) FrameOkAsDefault(window);
          return 0;
        case kFolderList:
          if (HIWORD(wParam) == LBN_DBLCLK) OpenSelected(*picker);
          if (HIWORD(wParam) == LBN_SETFOCUS) FrameOkAsDefault(window);
          return 0;
        case kDriveList:
          if (HIWORD(wParam) == CBN_SELCHANGE) OpenDrive(*picker);
          if (HIWORD(wParam) == CBN_SETFOCUS) FrameOkAsDefault(window);
          return 0;
        case kHelpButton:
          // The program names no help file: the help system has nothing to
          // show for the picker's context. The focus goes back to the name
          // box, so Enter still means OK.
          SetFocus(GetDlgItem(window, kNameEdit));
          FrameOkAsDefault(window);
          return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(SystemBrush(clBtnFace));
    case WM_CLOSE:
      picker->done = true;
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterPickerClass() {
  RegisterWindowClass(kPickerClass, PickerProc, SystemBrush(clBtnFace));
}

PickerFileSystem& PickerFolders() {
  static WindowsFolders folders;
  return folders;
}

// The help button has no help file to hand helpContext to.
std::optional<std::string> RunFolderPicker(SelectDirModel& model, int /*helpContext*/) {
  RegisterWindowClasses();
  Picker picker{model, nullptr, {}, std::nullopt, false};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT outer{0, 0, 352, 282};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  picker.window = CreateWindowExW(exStyle, kPickerClass, L"ディレクトリの選択", style,
                                  Centred(GetSystemMetrics(SM_CXSCREEN), width),
                                  Centred(GetSystemMetrics(SM_CYSCREEN), height), width, height,
                                  ActiveOwner(), nullptr, GetModuleHandleW(nullptr), &picker);
  HWND window = picker.window;
  AddDialogChild(window, L"STATIC", L"ディレクトリ名(&N):", SS_LEFT, kNameLabel, 8, 8, 230, 14);
  AddDialogChild(window, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kNameEdit, 8, 24, 336, 22,
                 WS_EX_CLIENTEDGE);
  AddDialogChild(window, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kFolderLabel, 8, 54, 230,
                 14);
  AddDialogChild(window, L"LISTBOX", L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                 kFolderList, 8, 70, 230, 150, WS_EX_CLIENTEDGE);
  AddDialogChild(window, L"STATIC", L"ドライブ(&V):", SS_LEFT, kDriveLabel, 8, 228, 230, 14);
  AddDialogChild(window, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kDriveList, 8, 244,
                 230, 200);
  AddDialogChild(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 254, 70, 90, 25);
  AddDialogChild(window, L"BUTTON", L"キャンセル", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 254, 102, 90, 25);
  AddDialogChild(window, L"BUTTON", L"ヘルプ(&H)", BS_PUSHBUTTON | WS_TABSTOP, kHelpButton, 254, 134, 90, 25);
  Show(picker);

  {
    ModalScope modal(window);
    // The picker's showing.
    ShowWindow(window, SW_SHOW);
    SetFocus(GetDlgItem(window, kNameEdit));
    PumpUntil([&] { return picker.done; });
  }
  DestroyWindow(window);
  return picker.chosen;
}

}  // namespace platform
