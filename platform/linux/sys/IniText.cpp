// The INI text form of the per-user store on Linux (see IniText.h).
#include "platform/linux/sys/IniText.h"

#include <array>
#include <cstddef>
#include <utility>

namespace platform::linux_ini {

namespace {

constexpr std::string_view kBlank = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Unquoted stored forms that start like this are not taken as text: DecodeValue refuses them, so
// EncodeValue has to quote a text that happens to begin the same way.
constexpr std::array<std::string_view, 4> kTypePrefixes = {"dword:", "qword:", "hex:", "hex("};

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Folds ASCII letters only, whatever the locale; the bytes of longer UTF-8 sequences must match
// exactly.
char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

bool HasTypePrefix(std::string_view text) {
  for (std::string_view prefix : kTypePrefixes) {
    if (StartsWithIgnoringCase(text, prefix)) return true;
  }
  return false;
}

std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  // A character that is not blank exists here, so the second search cannot fail. " a b" followed
  // by a tab gives first 1 and last 3, hence length 3: "a b".
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The length of the well-formed UTF-8 sequence starting at text[at], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  // char may be signed, and a lead byte such as 0xC2 would then be negative and miss every range
  // below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Checked before any later byte is read, so a sequence cut off by the end of the text counts as
  // malformed.
  if (at + length > text.size()) return 0;
  // Only the second byte has a narrowed range: E0 80 80 fails here because low is 0xA0, while E0
  // A0 80 passes.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// True when DecodeValue would give the value back unchanged from its bare form. Outer blanks would
// be trimmed away, a leading quote would start a quoted form, and a type prefix would be refused.
// An inner tab is quoted as well, although DecodeValue accepts a bare one. The empty value must be
// handled first, since front() needs a character.
bool IsPlainSafe(std::string_view value) {
  if (value.empty()) return true;
  if (Trim(value).size() != value.size() || value.front() == '"' || HasTypePrefix(value)) return false;
  for (std::size_t at = 0; at < value.size();) {
    if (IsControl(static_cast<unsigned char>(value[at]))) return false;
    std::size_t length = Utf8SequenceLength(value, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendHexEscape(std::string& out, unsigned char c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0x0F];
}

// The result holds no raw line break, so any value fits on one line of the document, and Unquote
// restores it byte for byte.
std::string Quote(std::string_view value) {
  std::string out = "\"";
  for (std::size_t at = 0; at < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[at]);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          AppendHexEscape(out, c);
        } else if (std::size_t length = Utf8SequenceLength(value, at); length == 0) {
          // Only this one byte is escaped and the scan resumes at the next, so a stray 0xFF before
          // "a" becomes \xFF followed by a plain a.
          AppendHexEscape(out, c);
        } else {
          out.append(value.substr(at, length));
          at += length;
          // The whole sequence has been passed already; the ++at below would skip a byte of the
          // next one.
          continue;
        }
    }
    ++at;
  }
  out += '"';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of a quoted stored form, or nullopt when it is malformed.
std::optional<std::string> Unquote(std::string_view stored) {
  // The caller has seen the opening quote. A lone quote would otherwise serve as both the opening
  // and the closing one.
  if (stored.size() < 2 || stored.back() != '"') return std::nullopt;
  std::string_view body = stored.substr(1, stored.size() - 2);
  std::string text;
  for (std::size_t at = 0; at < body.size(); ++at) {
    char c = body[at];
    // A quote inside the body must be escaped; a raw tab is the one control character accepted
    // here.
    if (c == '"' || (IsControl(static_cast<unsigned char>(c)) && c != '\t')) return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    // A backslash at the end of the body means that the final quote was itself escaped, so the
    // text is never closed.
    if (++at == body.size()) return std::nullopt;
    switch (body[at]) {
      case '\\':
        text += '\\';
        break;
      case '"':
        text += '"';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'x': {
        // at stands on the x, and the bound covers both digits. For \x41 high is 4 and low is 1,
        // giving 4 * 16 + 1 = 65, the letter A. The at += 2 below stops on the last digit, and the
        // loop steps past it.
        int high = at + 2 < body.size() ? HexDigit(body[at + 1]) : -1;
        int low = high >= 0 ? HexDigit(body[at + 2]) : -1;
        if (low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        at += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return text;
}

// One line read as "[section]" or "ident=stored"; other lines (comments,
// blank lines, lines without "=") carry neither.
struct LineMeaning {
  // These views point into the line that was read, so they hold only until the document's text
  // changes.
  std::optional<std::string_view> section;
  std::optional<std::string_view> ident;
  std::string_view stored;
};

// content is the line without its ending.
LineMeaning Interpret(std::string_view content) {
  content = Trim(content);
  LineMeaning meaning;
  if (content.empty() || content.front() == ';' || content.front() == '#') return meaning;
  if (content.front() == '[') {
    // The last bracket closes the name, so "[a]b] x" names the section "a]b" and what follows is
    // ignored. A line that opens a bracket without closing it carries nothing, even if it has an
    // equals sign.
    if (std::size_t close = content.rfind(']'); close != std::string_view::npos) {
      meaning.section = Trim(content.substr(1, close - 1));
    }
    return meaning;
  }
  std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return meaning;
  meaning.ident = Trim(content.substr(0, equals));
  // Split at the first equals sign, so the stored form may contain more of them. Blanks after the
  // sign stay; DecodeValue trims them.
  meaning.stored = content.substr(equals + 1);
  return meaning;
}

}  // namespace

std::string EncodeValue(std::string_view value) {
  return IsPlainSafe(value) ? std::string(value) : Quote(value);
}

// Reads back what EncodeValue wrote, and also accepts hand-written forms with blanks around them.
// nullopt means that the form is no readable text, which differs from an empty value.
std::optional<std::string> DecodeValue(std::string_view stored) {
  stored = Trim(stored);
  if (!stored.empty() && stored.front() == '"') return Unquote(stored);
  if (HasTypePrefix(stored)) return std::nullopt;
  for (char c : stored) {
    if (IsControl(static_cast<unsigned char>(c)) && c != '\t') return std::nullopt;
  }
  return std::string(stored);
}

IniDocument::IniDocument(std::string text) : text_(std::move(text)) {
  // Set aside so that the first line can be recognized as a section; Text puts it back.
  if (std::string_view(text_).starts_with(kByteOrderMark)) {
    byteOrderMark_ = kByteOrderMark;
    text_.erase(0, kByteOrderMark.size());
  }
  // The first line decides the ending of lines added later; existing lines keep their own.
  if (const std::size_t end = text_.find('\n'); end != std::string::npos && end > 0 && text_[end - 1] == '\r')
    lineEnding_ = kCrLf;
  // Every line ends, so that a line can be inserted after any of them.
  if (!text_.empty() && text_.back() != '\n') text_ += lineEnding_;
}

// Relies on the constructor having ended the last line, so the search finds a line feed for any
// start inside the text. "a=1\r\n" at 0 gives the content "a=1" and next 5.
IniDocument::Line IniDocument::LineAt(std::size_t start) const {
  const std::size_t end = text_.find('\n', start);
  std::string_view content(text_.data() + start, end - start);
  if (content.ends_with('\r')) content.remove_suffix(1);
  return {start, content, end + 1};
}

// A section may occur several times: all its occurrences are searched in order and the first
// matching entry wins. Entries above the first section header are not matched.
std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view ident) const {
  bool inSection = false;
  for (std::size_t at = 0; at < text_.size();) {
    const Line line = LineAt(at);
    LineMeaning meaning = Interpret(line.content);
    if (meaning.section) {
      inSection = SameName(*meaning.section, section);
    } else if (inSection && meaning.ident && SameName(*meaning.ident, ident)) {
      return std::string(meaning.stored);
    }
    at = line.next;
  }
  return std::nullopt;
}

// Replaces the entry Find would return, else adds one to the section's first occurrence, else
// appends a new section. stored is written as given, so it must already be in the form EncodeValue
// makes.
void IniDocument::Set(std::string_view section, std::string_view ident, std::string_view stored) {
  const std::string entry = std::string(ident) + "=" + std::string(stored);
  bool inSection = false;
  bool inFirstOccurrence = false;
  bool lastLineBlank = true;
  std::optional<std::size_t> insertAt;  // after the last entry of the section's first occurrence
  for (std::size_t at = 0; at < text_.size();) {
    const Line line = LineAt(at);
    LineMeaning meaning = Interpret(line.content);
    if (meaning.section) {
      inSection = SameName(*meaning.section, section);
      // insertAt is set from the first matching header on, so a repeated header no longer counts
      // as the first occurrence.
      inFirstOccurrence = inSection && !insertAt;
      if (inFirstOccurrence) insertAt = line.next;
    } else if (inSection && meaning.ident) {
      if (SameName(*meaning.ident, ident)) {
        // The line keeps its own ending.
        text_.replace(line.start, line.content.size(), entry);
        // The replacement may have moved the text that line and meaning point into, so the scan
        // cannot go on. Later duplicates stay, and Find does not reach them.
        return;
      }
      // Moves past entries only: in "[A]\nx=1\n; note\n" insertAt goes from 4 to 8, so a new entry
      // lands before the comment.
      if (inFirstOccurrence) insertAt = line.next;
    }
    lastLineBlank = Trim(line.content).empty();
    at = line.next;
  }
  if (insertAt) {
    text_.insert(*insertAt, entry + std::string(lineEnding_));
    return;
  }
  // Separates the new section from what precedes it; an empty document counts as blank and gets no
  // leading empty line.
  if (!lastLineBlank) text_ += lineEnding_;
  text_ += "[" + std::string(section) + "]" + std::string(lineEnding_) + entry + std::string(lineEnding_);
}

std::string IniDocument::Text() const {
  return byteOrderMark_ + text_;
}

}  // namespace platform::linux_ini
