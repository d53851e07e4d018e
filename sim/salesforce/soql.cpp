/*
 * Turns a SOQL statement into a `Statement` tree in two passes. The Lexer splits the text into
 * tokens, each with its byte offset, and always ends the list with one kEnd token. The Parser then
 * walks that list by recursive descent, one method per grammar rule. Each method returns false
 * after storing the first SyntaxError, so a failure unwinds without further checks. Parse runs
 * both passes in that order, and a lexing error stops it before parsing starts.
 */
#include "sim/salesforce/soql.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "sim/salesforce/text.h"

namespace sim::salesforce::soql {
namespace {

// `pos` is the byte offset of the token's first character; for kText that is the opening quote,
// and for kEnd it is the length of the text.
struct Token {
  enum class Kind { kIdent, kText, kNumber, kSymbol, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;  // as written, except kText which holds the unescaped value
  std::size_t pos = 0;
};

// Words that may never be used as a field or object name. They match ignoring case, so "select" is
// refused as well.
bool IsReserved(std::string_view word) {
  static constexpr std::array<std::string_view, 18> kReserved = {
      "SELECT", "FROM", "WHERE", "AND",  "OR",   "NOT",   "IN",    "ORDER", "BY",
      "LIMIT",  "ASC",  "DESC",  "NULL", "TRUE", "FALSE", "NULLS", "FIRST", "LAST"};
  return std::any_of(kReserved.begin(), kReserved.end(),
                     [&](std::string_view r) { return EqualsIgnoreCase(r, word); });
}

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// The dot lets a path such as "Owner.Name" lex as one identifier token.
bool IsIdentPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Splits the whole statement; on failure fills `error` and returns false.
  bool Run(std::vector<Token>& out, SyntaxError& error) {
    while (true) {
      // Whitespace only separates tokens and never produces a token of its own.
      SkipBlanks();
      if (i_ >= text_.size()) {
        out.push_back({Token::Kind::kEnd, "", i_});
        return true;
      }
      Token token;
      if (!Next(token, error)) return false;
      out.push_back(std::move(token));
    }
  }

 private:
  void SkipBlanks() {
    while (i_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[i_]))) ++i_;
  }

  bool Next(Token& token, SyntaxError& error) {
    const std::size_t start = i_;
    const char c = text_[i_];
    if (IsIdentStart(c)) {
      while (i_ < text_.size() && IsIdentPart(text_[i_])) ++i_;
      token = {Token::Kind::kIdent, std::string(text_.substr(start, i_ - start)), start};
      return true;
    }
    // A '-' starts a number only when a digit follows it. Digits and dots are taken without
    // checking their shape, so "1.2.3" becomes one number token and later steps must validate it.
    if (IsDigit(c) || (c == '-' && i_ + 1 < text_.size() && IsDigit(text_[i_ + 1]))) {
      ++i_;
      while (i_ < text_.size() && (IsDigit(text_[i_]) || text_[i_] == '.')) ++i_;
      token = {Token::Kind::kNumber, std::string(text_.substr(start, i_ - start)), start};
      return true;
    }
    if (c == '\'') return Quoted(token, error);
    // Two-character symbols are tried first so that "<=" or "<>" is never split into "<" followed
    // by another token.
    for (std::string_view symbol : {"!=", "<>", "<=", ">=", "(", ")", ",", "=", "<", ">"}) {
      if (text_.substr(i_).starts_with(symbol)) {
        i_ += symbol.size();
        token = {Token::Kind::kSymbol, std::string(symbol), start};
        return true;
      }
    }
    error = {"unexpected token: '" + std::string(1, c) + "'", start};
    return false;
  }

  // Builds the unescaped value one character at a time. A backslash escape stands for a control
  // character or for the escaped character itself; for "\%" and "\_" the backslash is dropped, and
  // any other escape is an error.
  bool Quoted(Token& token, SyntaxError& error) {
    const std::size_t start = i_++;
    std::string value;
    while (i_ < text_.size() && text_[i_] != '\'') {
      char c = text_[i_++];
      if (c == '\\') {
        // A backslash as the last byte ends the loop, and the missing closing quote is then
        // reported as the error.
        if (i_ >= text_.size()) break;
        const char e = text_[i_++];
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          case '\'':
          case '"':
          case '\\':
          case '_':
          case '%':
            c = e;
            break;
          default:
            // `i_ - 2` points the error at the backslash rather than at the letter after it.
            error = {std::string("Invalid string literal. Illegal character sequence '\\") + e +
                         "' in string literal.",
                     i_ - 2};
            return false;
        }
      }
      value += c;
    }
    if (i_ >= text_.size()) {
      error = {"mismatched character '<EOF>' expecting '''", text_.size()};
      return false;
    }
    // Steps past the closing quote, which is not part of the value.
    ++i_;
    token = {Token::Kind::kText, std::move(value), start};
    return true;
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

// Reads tokens in order from the Lexer's list. That list must end with kEnd, because Peek and Take
// both rely on that final token being present.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Clauses must come in the fixed order WHERE, ORDER BY, LIMIT. A clause out of order, or any
  // other leftover token, fails at the final kEnd check.
  bool Run(Statement& out) {
    if (!Keyword("SELECT") || !FieldList(out.fields) || !Keyword("FROM") || !NameAt(out.object)) {
      return false;
    }
    if (TryKeyword("WHERE")) {
      Condition where;
      if (!Or(where)) return false;
      out.where = std::move(where);
    }
    // ORDER is consumed by TryKeyword, so from here on a missing BY is an error rather than a
    // clause that is simply absent.
    if (TryKeyword("ORDER") && (!Keyword("BY") || !OrderList(out.order_by))) return false;
    if (TryKeyword("LIMIT") && !Limit(out.limit)) return false;
    if (Peek().kind != Token::Kind::kEnd) return Unexpected();
    return true;
  }

  const SyntaxError& error() const { return error_; }

 private:
  const Token& Peek() const { return tokens_[i_]; }
  // Never moves past the last token, so after the end is reached Peek keeps returning kEnd and
  // errors report <EOF>.
  const Token& Take() { return tokens_[i_ < tokens_.size() - 1 ? i_++ : i_]; }

  bool IsKeyword(std::string_view word) const {
    return Peek().kind == Token::Kind::kIdent && EqualsIgnoreCase(Peek().text, word);
  }
  bool IsSymbol(std::string_view symbol) const {
    return Peek().kind == Token::Kind::kSymbol && Peek().text == symbol;
  }

  // Always returns false, so a call can be chained with `||` to make an optional step required.
  bool Unexpected() {
    const Token& t = Peek();
    error_ = {t.kind == Token::Kind::kEnd ? "unexpected token: <EOF>"
                                          : "unexpected token: '" + t.text + "'",
              t.pos};
    return false;
  }

  bool TryKeyword(std::string_view word) {
    if (!IsKeyword(word)) return false;
    Take();
    return true;
  }
  bool Keyword(std::string_view word) { return TryKeyword(word) || Unexpected(); }
  bool TrySymbol(std::string_view symbol) {
    if (!IsSymbol(symbol)) return false;
    Take();
    return true;
  }
  bool Symbol(std::string_view symbol) { return TrySymbol(symbol) || Unexpected(); }

  bool NameAt(Name& out) {
    // Reserved words are refused, so "SELECT FROM Account" fails with unexpected token 'FROM'.
    if (Peek().kind != Token::Kind::kIdent || IsReserved(Peek().text)) return Unexpected();
    const Token& t = Take();
    out = {t.text, t.pos};
    return true;
  }

  bool FieldList(std::vector<Name>& out) {
    do {
      Name name;
      if (!NameAt(name)) return false;
      out.push_back(std::move(name));
    } while (TrySymbol(","));
    return true;
  }

  // One level of AND or of OR; mixing the two needs parentheses.
  bool Or(Condition& out) {
    Condition first;
    if (!Not(first)) return false;
    const bool is_and = IsKeyword("AND");
    if (!is_and && !IsKeyword("OR")) {
      out = std::move(first);
      return true;
    }
    out = {};
    out.kind = is_and ? Condition::Kind::kAnd : Condition::Kind::kOr;
    out.children.push_back(std::move(first));
    while (TryKeyword(is_and ? "AND" : "OR")) {
      Condition next;
      if (!Not(next)) return false;
      out.children.push_back(std::move(next));
    }
    if (IsKeyword(is_and ? "OR" : "AND")) return Unexpected();
    return true;
  }

  // NOT applies only to the next NOT or primary term, so "NOT a = 1 AND b = 2" negates only the
  // first comparison.
  bool Not(Condition& out) {
    if (!TryKeyword("NOT")) return Primary(out);
    Condition inner;
    if (!Not(inner)) return false;
    out = {};
    out.kind = Condition::Kind::kNot;
    out.children.push_back(std::move(inner));
    return true;
  }

  bool Primary(Condition& out) {
    // A parenthesised group starts again at the AND/OR level, which is how the two can be mixed.
    if (TrySymbol("(")) return Or(out) && Symbol(")");
    out = {};
    if (!NameAt(out.field)) return false;
    // A NOT after the field name is only valid as "NOT IN".
    if (TryKeyword("NOT")) {
      out.op = Condition::Op::kNotIn;
      return Keyword("IN") && ValueList(out.values);
    }
    if (TryKeyword("IN")) {
      out.op = Condition::Op::kIn;
      return ValueList(out.values);
    }
    // Only equality and inequality are accepted; a symbol such as "<" lexes fine but is refused
    // here.
    if (IsSymbol("=")) {
      out.op = Condition::Op::kEqual;
    } else if (IsSymbol("!=") || IsSymbol("<>")) {
      out.op = Condition::Op::kNotEqual;
    } else {
      return Unexpected();
    }
    Take();
    Literal value;
    if (!Value(value)) return false;
    out.values.push_back(std::move(value));
    return true;
  }

  // The list needs at least one value, so "IN ()" fails at the ")".
  bool ValueList(std::vector<Literal>& out) {
    if (!Symbol("(")) return false;
    do {
      Literal value;
      if (!Value(value)) return false;
      out.push_back(std::move(value));
    } while (TrySymbol(","));
    return Symbol(")");
  }

  bool Value(Literal& out) {
    const Token& t = Peek();
    out = {};
    // The position is taken before anything is consumed, so it points at the literal itself.
    out.pos = t.pos;
    if (t.kind == Token::Kind::kText) {
      out.kind = Literal::Kind::kText;
      out.text = Take().text;
    } else if (t.kind == Token::Kind::kNumber) {
      out.kind = Literal::Kind::kNumber;
      out.text = Take().text;
    } else if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
      out.kind = Literal::Kind::kBoolean;
      // The keyword is read before Take, since Take moves past it.
      out.boolean = IsKeyword("TRUE");
      Take();
    } else if (IsKeyword("NULL")) {
      out.kind = Literal::Kind::kNull;
      Take();
    } else {
      return Unexpected();
    }
    return true;
  }

  bool OrderList(std::vector<OrderItem>& out) {
    do {
      OrderItem item;
      if (!NameAt(item.field)) return false;
      if (TryKeyword("DESC")) {
        item.descending = true;
      } else {
        TryKeyword("ASC");
      }
      // Without a NULLS clause, nulls come first for ASC and last for DESC.
      item.nulls_first = !item.descending;
      if (TryKeyword("NULLS")) {
        if (TryKeyword("FIRST")) {
          item.nulls_first = true;
        } else if (TryKeyword("LAST")) {
          item.nulls_first = false;
        } else {
          return Unexpected();
        }
      }
      out.push_back(std::move(item));
    } while (TrySymbol(","));
    return true;
  }

  bool Limit(std::optional<std::int64_t>& out) {
    const Token& t = Peek();
    std::int64_t n = 0;
    const auto* end = t.text.data() + t.text.size();
    // from_chars must use up the whole token, so "1.5" is refused. A '-' prefix passes from_chars,
    // so the `n < 0` test is what refuses "-1".
    if (t.kind != Token::Kind::kNumber || std::from_chars(t.text.data(), end, n).ptr != end ||
        n < 0) {
      return Unexpected();
    }
    Take();
    out = n;
    return true;
  }

  std::vector<Token> tokens_;
  std::size_t i_ = 0;
  SyntaxError error_;
};

}  // namespace

// Both kinds of failure carry the SyntaxError as payload, with its message also used as the error
// text.
platform::Result<Statement> Parse(std::string_view text) {
  std::vector<Token> tokens;
  SyntaxError error;
  if (!Lexer(text).Run(tokens, error)) {
    return {{}, platform::Error::WithPayload(error.message, error)};
  }
  Parser parser(std::move(tokens));
  Statement statement;
  if (!parser.Run(statement)) {
    return {{}, platform::Error::WithPayload(parser.error().message, parser.error())};
  }
  return {std::move(statement), {}};
}

}  // namespace sim::salesforce::soql
