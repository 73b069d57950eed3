// Stands in for the registry store TRegIniFile: the real registry below
// HKEY_CURRENT_USER through the wide API. The key is opened with full access
// and created when missing on every use, reads included; a read never creates
// the section.
#include "platform/Registry.h"

#include <windows.h>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/win32/sys/Wide.h"

namespace platform {
namespace {

// A registry key handle closed on every way out.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (handle_) RegCloseKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* Out() { return &handle_; }
  HKEY Get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

bool CreateKey(HKEY parent, const std::wstring& path, Key& key) {
  return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         key.Out(), nullptr) == ERROR_SUCCESS;
}

bool OpenKey(HKEY parent, const std::wstring& path, Key& key) {
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_ALL_ACCESS, key.Out()) == ERROR_SUCCESS;
}

}  // namespace

TRegIniFile::TRegIniFile(const std::string& keyPath) : keyPath_(keyPath) {}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) {
  Key key;
  if (!CreateKey(HKEY_CURRENT_USER, win32::Widen(keyPath_), key)) return def;
  Key sectionKey;
  if (!OpenKey(key.Get(), win32::Widen(section), sectionKey)) return def;

  std::wstring name = win32::Widen(ident);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(sectionKey.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return def;
  if (size == 0) return "";
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw Exception(Format(SInvalidRegType, ident));

  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(sectionKey.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    return def;
  data.resize(size / sizeof(wchar_t));
  if (auto end = data.find(L'\0'); end != std::wstring::npos) data.resize(end);
  return win32::Narrow(data);
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  Key key;
  if (!CreateKey(HKEY_CURRENT_USER, win32::Widen(keyPath_), key))
    throw Exception(Format(SRegCreateFailed, section));
  std::wstring sectionName = win32::Widen(section);
  {
    Key created;
    if (!CreateKey(key.Get(), sectionName, created)) throw Exception(Format(SRegCreateFailed, section));
  }
  // A section that was just created but cannot be opened for writing is a
  // failed write, not a silent success.
  Key sectionKey;
  if (!OpenKey(key.Get(), sectionName, sectionKey)) throw Exception(Format(SRegSetDataFailed, ident));

  std::wstring text = win32::Widen(value);
  auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // the terminating NUL counted
  if (RegSetValueExW(sectionKey.Get(), win32::Widen(ident).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(text.c_str()), bytes) != ERROR_SUCCESS)
    throw Exception(Format(SRegSetDataFailed, ident));
}

}  // namespace platform
