// The text form of the INI file that holds the per-user store on Linux:
// "[section]" lines, "ident=value" lines, and comment lines starting with ";"
// or "#". Names compare ignoring ASCII letter case, as registry names do.
//
// A value is stored plain when that reads back unchanged (no spaces at
// either end, no control characters, valid UTF-8, not starting with a quote
// or a type prefix), so a line written by hand reads as exactly its text.
// Any other value is stored quoted, "..." with the escapes \\ \" \n \r \t and
// \xHH (for other control bytes and bytes that are not UTF-8). A stored form
// beginning "dword:", "qword:", "hex:" or "hex(" holds a number or bytes,
// not text.
//
// A UTF-8 byte-order mark at the start of the file, as some Windows editors
// write one, belongs to the file and not to its first line: it is read past
// and written back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_ini {

// The stored form of value, as it follows "ident=".
std::string EncodeValue(std::string_view value);
// The text a stored form holds; nullopt when it holds anything but text
// (a typed value, a malformed quoted string, raw control characters).
std::optional<std::string> DecodeValue(std::string_view stored);

// A document that keeps every line as read, so setting one value leaves
// every other section, value and comment exactly as it was. The text is
// held once and its lines are found as they are walked, so a document costs
// little more than its text however many lines it has. Lines end as the
// file's first line does ("\r\n" or "\n"); a rewritten line keeps its own
// ending, and added lines take the file's.
class IniDocument {
 public:
  explicit IniDocument(std::string text);

  // The stored form of the first ident in a section of that name.
  std::optional<std::string> Find(std::string_view section, std::string_view ident) const;
  // Replaces the first ident of the section, adds it at the end of the
  // section's first occurrence, or adds the section at the end of the file.
  void Set(std::string_view section, std::string_view ident, std::string_view stored);
  std::string Text() const;

 private:
  static constexpr std::string_view kLf = "\n";
  static constexpr std::string_view kCrLf = "\r\n";

  struct Line {
    std::size_t start;         // of the line in text_
    std::string_view content;  // without its ending
    std::size_t next;          // where the next line starts
  };
  Line LineAt(std::size_t start) const;

  std::string byteOrderMark_;  // the file's leading mark, or empty
  std::string text_;           // after the mark; every line ends in "\n"
  std::string_view lineEnding_ = kLf;
};

}  // namespace platform::linux_ini
