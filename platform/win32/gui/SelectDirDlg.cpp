// Stands in for the class library's folder picker: a dialog of the layer's
// own with the folder list, the drive list and a name field. It browses from
// the process's current folder and makes every folder opened in it, and the
// current folder of every drive chosen in it, the current folder at once;
// it takes a typed name and asks before a new folder is made.
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Forms.h"
#include "platform/win32/gui/Peers.h"

#include <algorithm>
#include <vector>

#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

enum : int { kNameEdit = 100, kFolderLabel, kFolderList, kDriveList, kHelpButton, kNameLabel, kDriveLabel };

struct Picker {
  TSelectDirOpts options;
  HWND window = nullptr;
  std::vector<std::wstring> listed;  // the folder of each list entry
  std::wstring chosen;
  bool done = false;
  bool confirmed = false;
};

std::wstring CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(MAX_PATH, folder.data());
  folder.resize(length);
  return folder;
}

// A folder as the picker hands it back: without a trailing separator unless
// it is a drive root.
std::wstring PickerPath(std::wstring folder) {
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> Subfolders(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  std::wstring pattern = folder + (folder.back() == L'\\' ? L"*" : L"\\*");
  HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    const bool folderEntry = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool hidden = entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (folderEntry && !hidden && name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

void FillDrives(Picker& picker) {
  HWND drives = GetDlgItem(picker.window, kDriveList);
  SendMessageW(drives, CB_RESETCONTENT, 0, 0);
  const std::wstring current = CurrentFolder();
  const DWORD mask = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if (!(mask & (1u << letter))) continue;
    const std::wstring root{static_cast<wchar_t>(L'a' + letter), L':'};
    int index = static_cast<int>(SendMessageW(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str())));
    if (!current.empty() && towlower(current[0]) == root[0]) SendMessageW(drives, CB_SETCURSEL, index, 0);
  }
}

// Makes folder the current folder and lists it: its ancestors from the
// drive root down, then its subfolders.
void Open(Picker& picker, const std::wstring& folder) {
  if (!SetCurrentDirectoryW(folder.c_str())) return;
  const std::wstring here = PickerPath(CurrentFolder());
  SetDlgItemTextW(picker.window, kFolderLabel, here.c_str());
  SetDlgItemTextW(picker.window, kNameEdit, here.c_str());
  HWND list = GetDlgItem(picker.window, kFolderList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  picker.listed.clear();
  auto add = [&](const std::wstring& path, const std::wstring& name, int depth) {
    const std::wstring entry = std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + name;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    picker.listed.push_back(path);
  };
  // "C:\", then "C:\A", "C:\A\B" ... up to here.
  std::wstring chain = here.substr(0, 3);
  add(chain, chain, 0);
  int depth = 1;
  for (std::size_t start = 3; start < here.size();) {
    std::size_t end = here.find(L'\\', start);
    if (end == std::wstring::npos) end = here.size();
    chain = here.substr(0, end);
    add(chain, here.substr(start, end - start), depth++);
    start = end + 1;
  }
  SendMessageW(list, LB_SETCURSEL, picker.listed.size() - 1, 0);
  for (const std::wstring& name : Subfolders(here))
    add((here.back() == L'\\' ? here : here + L"\\") + name, name, depth);
  FillDrives(picker);
}

void OpenSelected(Picker& picker) {
  LRESULT index = SendDlgItemMessageW(picker.window, kFolderList, LB_GETCURSEL, 0, 0);
  if (index >= 0 && static_cast<std::size_t>(index) < picker.listed.size())
    Open(picker, picker.listed[static_cast<std::size_t>(index)]);
}

// A drive chosen: its own current folder becomes the process's.
void OpenDrive(Picker& picker) {
  HWND drives = GetDlgItem(picker.window, kDriveList);
  LRESULT index = SendMessageW(drives, CB_GETCURSEL, 0, 0);
  if (index < 0) return;
  wchar_t drive[8] = {};
  SendMessageW(drives, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(drive));
  Open(picker, drive);
}

// OK: the typed name, taken relative to the current folder; a folder that
// does not exist is accepted only as the options allow.
void Confirm(Picker& picker) {
  wchar_t typed[MAX_PATH] = {};
  GetDlgItemTextW(picker.window, kNameEdit, typed, MAX_PATH);
  std::wstring name = typed;
  name.erase(0, name.find_first_not_of(L' '));
  name.erase(name.find_last_not_of(L' ') + 1);
  if (name.empty()) name = CurrentFolder();
  wchar_t full[MAX_PATH];
  if (!GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr)) return;
  const std::wstring folder = PickerPath(full);
  if (!IsFolder(folder) && !MayChooseMissingFolder(picker.options)) return;
  picker.chosen = folder;
  picker.confirmed = true;
  picker.done = true;
}

LRESULT CALLBACK PickerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* picker = reinterpret_cast<Picker*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!picker) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Enter in the folder list opens the folder; elsewhere it is OK.
          if (GetFocus() == GetDlgItem(window, kFolderList))
            OpenSelected(*picker);
          else
            InvokeHandler([picker] { Confirm(*picker); });
          return 0;
        case IDCANCEL: picker->done = true; return 0;
        case kFolderList:
          if (HIWORD(wParam) == LBN_DBLCLK) OpenSelected(*picker);
          return 0;
        case kDriveList:
          if (HIWORD(wParam) == CBN_SELCHANGE) OpenDrive(*picker);
          return 0;
        case kHelpButton:
          // The program names no help file: the help system has nothing to
          // show for the picker's context.
          return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(SystemBrush(clBtnFace));
    case WM_CLOSE: picker->done = true; return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Creates folder and every missing folder above it.
bool CreateFolders(const std::wstring& folder) {
  if (IsFolder(folder)) return true;
  const std::size_t parent = folder.find_last_of(L'\\');
  if (parent != std::wstring::npos && parent > 2 && !CreateFolders(folder.substr(0, parent))) return false;
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

void RegisterPickerClass() {
  RegisterWindowClass(kPickerClass, PickerProc, SystemBrush(clBtnFace));
}

// The help button has no help file to hand helpContext to.
bool SelectDirectory(std::string& directory, TSelectDirOpts options, int /*helpContext*/) {
  RegisterWindowClasses();
  const std::wstring start = win32::Widen(directory);
  if (!start.empty() && IsFolder(start)) SetCurrentDirectoryW(start.c_str());

  Picker picker{options, nullptr, {}, {}, false, false};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT outer{0, 0, 352, 282};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  picker.window = CreateWindowExW(exStyle, kPickerClass, L"ディレクトリの選択", style,
                                  (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                  (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, ActiveOwner(), nullptr,
                                  GetModuleHandleW(nullptr), &picker);
  HWND window = picker.window;
  AddDialogChild(window, L"STATIC", L"ディレクトリ名(&N):", SS_LEFT, kNameLabel, 8, 8, 230, 14);
  AddDialogChild(window, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kNameEdit, 8, 24, 336, 22, WS_EX_CLIENTEDGE);
  AddDialogChild(window, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kFolderLabel, 8, 54, 230, 14);
  AddDialogChild(window, L"LISTBOX", L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, kFolderList, 8,
                 70, 230, 150, WS_EX_CLIENTEDGE);
  AddDialogChild(window, L"STATIC", L"ドライブ(&V):", SS_LEFT, kDriveLabel, 8, 228, 230, 14);
  AddDialogChild(window, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kDriveList, 8, 244, 230, 200);
  AddDialogChild(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 254, 70, 90, 25);
  AddDialogChild(window, L"BUTTON", L"キャンセル", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 254, 102, 90, 25);
  AddDialogChild(window, L"BUTTON", L"ヘルプ(&H)", BS_PUSHBUTTON | WS_TABSTOP, kHelpButton, 254, 134, 90, 25);
  Open(picker, CurrentFolder());

  {
    ModalScope modal(window);
    ShowWindow(window, SW_SHOW);
    SetFocus(GetDlgItem(window, kNameEdit));
    PumpUntil([&] { return picker.done; });
  }
  DestroyWindow(window);
  if (!picker.confirmed) return false;
  if (options.Has(TSelectDirOpt::sdPerformCreate) && !CreateFolders(picker.chosen)) throw Exception(SCannotCreateDir);
  directory = win32::Narrow(picker.chosen);
  return true;
}

}  // namespace platform
