// Reading a string value from a Wine registry file (see WineRegistryFile.h).
#include "platform/linux/sys/WineRegistryFile.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Files.h"
#include "platform/Text.h"

namespace platform::linux_wine {

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
// The beginnings of a value's data that hold a string: REG_SZ, spelt three
// ways, and REG_EXPAND_SZ.
constexpr std::array<std::string_view, 4> kStringForms = {"\"", "str:\"", "str(1):\"", "str(2):\""};

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The control character a one-letter escape stands for, or 0.
char ControlEscape(char c) {
  switch (c) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'e':
      return '\x1B';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return 0;
  }
}

// The number of up to maxDigits digits of that base at line[at], moving at
// past them; digits tells how many there were.
std::uint32_t ReadNumber(std::string_view line, std::size_t& at, int base, int maxDigits, int& digits) {
  std::uint32_t value = 0;
  for (digits = 0; digits < maxDigits && at < line.size() && DigitValue(line[at], base) >= 0; ++digits)
    value = value * base + DigitValue(line[at++], base);
  return value;
}

// Reads a quoted text of line from at (just past its opening character) to
// the unescaped closing character; on success at is just past the closing
// character. The UTF-16 units of the text, or nullopt when it is malformed.
std::optional<std::u16string> ReadQuoted(std::string_view line, std::size_t& at, char closing) {
  std::u16string units;
  while (at < line.size()) {
    const char c = line[at++];
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return std::nullopt;
    if (c == closing) return units;
    if (c != '\\') {
      units += static_cast<char16_t>(c);
      continue;
    }
    if (at == line.size()) return std::nullopt;
    int digits = 0;
    if (line[at] == 'x') {
      ++at;
      units += static_cast<char16_t>(ReadNumber(line, at, 16, 4, digits));
      if (digits == 0) return std::nullopt;
    } else if (DigitValue(line[at], 8) >= 0) {
      units += static_cast<char16_t>(ReadNumber(line, at, 8, 3, digits));
    } else {
      const char escaped = line[at++];
      const char control = ControlEscape(escaped);
      units += static_cast<char16_t>(control != 0 ? control : escaped);
    }
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The UTF-8 form of UTF-16 units; nullopt for a surrogate without its pair.
std::optional<std::string> ToUtf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, code);
  }
  return out;
}

// A name as registry names compare: ASCII letters folded.
std::optional<std::string> FoldedName(std::string_view line, std::size_t& at, char closing) {
  std::optional<std::u16string> units = ReadQuoted(line, at, closing);
  if (!units) return std::nullopt;
  std::optional<std::string> name = ToUtf8(*units);
  if (!name) return std::nullopt;
  return AnsiUpperCase(*name);
}

// The text of the data that follows "=" on a value's line, or nullopt when
// it is no string or is malformed.
std::optional<std::string> StringData(std::string_view data) {
  for (std::string_view form : kStringForms) {
    if (!data.starts_with(form)) continue;
    std::size_t at = form.size();
    std::optional<std::u16string> units = ReadQuoted(data, at, '"');
    if (!units || at != data.size()) return std::nullopt;
    return ToUtf8(*units);
  }
  return std::nullopt;
}

// The lines of the text, without their endings. Wine wraps long data with a
// "\" at the end of a line; SkipContinuation passes over what follows it.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  std::optional<std::string_view> Next() {
    if (at_ >= text_.size()) return std::nullopt;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }
  // Passes over the continuation lines of a line that is not read.
  void SkipContinuation(std::string_view line) {
    while (line.ends_with('\\')) {
      std::optional<std::string_view> next = Next();
      if (!next) return;
      line = *next;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> FindStringValue(std::string_view fileText, std::string_view keyPath,
                                           std::string_view valueName) {
  Lines lines(fileText);
  if (lines.Next() != kSignature) return std::nullopt;
  const std::string wantedKey = AnsiUpperCase(keyPath);
  const std::string wantedValue = AnsiUpperCase(valueName);
  bool inKey = false;
  while (std::optional<std::string_view> line = lines.Next()) {
    std::size_t at = 1;
    if (line->starts_with('[')) {
      if (inKey) return std::nullopt;  // the key's section ended without the value
      inKey = FoldedName(*line, at, ']') == wantedKey;
    } else if (inKey && line->starts_with('"')) {
      std::optional<std::string> name = FoldedName(*line, at, '"');
      if (!name) return std::nullopt;
      if (*name == wantedValue)
        return at < line->size() && (*line)[at] == '=' ? StringData(line->substr(at + 1)) : std::nullopt;
    }
    lines.SkipContinuation(*line);
  }
  return std::nullopt;
}

}  // namespace platform::linux_wine
