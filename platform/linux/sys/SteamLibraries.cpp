// Reading Steam's list of library folders (see SteamLibraries.h).
#include "platform/linux/sys/SteamLibraries.h"

#include <optional>

#include "platform/Files.h"
#include "platform/Text.h"

namespace platform::linux_wine {

namespace {

// One token of the text: a quoted string (its text), or a brace.
struct Token {
  enum class Kind { kString, kOpen, kClose } kind;
  std::string text;
};

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token; nullopt at the end of the text or at anything that is
  // not a token (an unquoted word, a string that does not end).
  std::optional<Token> Next() {
    SkipBlanksAndComments();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_++];
    if (c == '{') return Token{Token::Kind::kOpen, {}};
    if (c == '}') return Token{Token::Kind::kClose, {}};
    if (c != '"') return std::nullopt;
    std::string text;
    while (at_ < text_.size()) {
      char next = text_[at_++];
      if (next == '"') return Token{Token::Kind::kString, std::move(text)};
      if (next == '\\' && at_ < text_.size()) next = text_[at_++];
      text += next;
    }
    return std::nullopt;
  }

 private:
  void SkipBlanksAndComments() {
    for (;;) {
      while (at_ < text_.size() &&
             (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
        ++at_;
      if (!text_.substr(at_).starts_with("//")) return;
      at_ = text_.find('\n', at_);
      if (at_ == std::string_view::npos) at_ = text_.size();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<std::string> SteamLibraryFolders(std::string_view vdfText) {
  std::vector<std::string> folders;
  Tokens tokens(vdfText);
  int depth = 0;
  std::optional<std::string> key;
  while (std::optional<Token> token = tokens.Next()) {
    if (token->kind == Token::Kind::kOpen) {
      ++depth;
      key.reset();
    } else if (token->kind == Token::Kind::kClose) {
      if (--depth < 0) break;
      key.reset();
    } else if (!key) {
      key = std::move(token->text);
    } else {
      const bool listed = (depth == 2 && AnsiUpperCase(*key) == "PATH") || (depth == 1 && IsNumber(*key));
      if (listed && !token->text.empty()) folders.push_back(std::move(token->text));
      key.reset();
    }
  }
  return folders;
}

}  // namespace platform::linux_wine
