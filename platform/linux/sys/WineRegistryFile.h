// Reading one string value from a registry file as Wine keeps it for a
// prefix (user.reg, system.reg): a first line "WINE REGISTRY Version 2", then
// one section per key, "[Key\\Path] <time>", whose lines "\"Name\"=<data>"
// are its values. Names and strings are quoted with Wine's escapes (\\ \"
// \a \b \e \f \n \r \t \v, octal \ooo, and \xHHHH for a UTF-16 unit), so
// the file itself is ASCII. A string value is written "..." (REG_SZ),
// str:"..." or str(1):"..." (the same type spelt out), or str(2):"..."
// (REG_EXPAND_SZ, returned unexpanded as the registry returns it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_wine {

// The text, in UTF-8, of value valueName of key keyPath ("Software\Name\Sub",
// one "\" between components, relative to the file's root), matched without
// regard to ASCII letter case as registry names are. nullopt when the file
// is no Wine registry file, the key or value is absent, the value holds
// anything but a string, or its line is malformed (a quoted string that does
// not end, a raw control character or non-ASCII byte, a UTF-16 unit that is
// half of a pair without its other half).
std::optional<std::string> FindStringValue(std::string_view fileText, std::string_view keyPath,
                                           std::string_view valueName);

}  // namespace platform::linux_wine
