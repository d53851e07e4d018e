// The SOQL subset the simulator understands, as syntax only (no schema):
//   SELECT f1, f2 FROM Object [WHERE cond] [ORDER BY f [ASC|DESC] [NULLS FIRST|LAST], ...]
//   [LIMIT n]
// where cond combines `field op literal`, `field [NOT] IN (literal, ...)`, NOT, AND, OR and
// parentheses, with op one of =, != and <>, and literals 'text', numbers, TRUE, FALSE, NULL.
// As in SOQL, keywords ignore case, and AND and OR cannot be mixed at one level without
// parentheses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace sim::salesforce::soql {

// A name as written, with its byte offset in the statement (for error positions).
struct Name {
  std::string text;
  std::size_t pos = 0;
};

struct Literal {
  enum class Kind { kText, kNumber, kBoolean, kNull };
  Kind kind = Kind::kNull;
  std::string text;  // kText: the unescaped text; kNumber: the digits as written
  bool boolean = false;
  std::size_t pos = 0;
};

struct Condition {
  enum class Kind { kCompare, kAnd, kOr, kNot };
  enum class Op { kEqual, kNotEqual, kIn, kNotIn };
  Kind kind = Kind::kCompare;
  // kCompare
  Name field;
  Op op = Op::kEqual;
  std::vector<Literal> values;  // one value except for IN and NOT IN
  // kAnd, kOr: two or more; kNot: one
  std::vector<Condition> children;
};

struct OrderItem {
  Name field;
  bool descending = false;
  bool nulls_first = true;
};

struct Statement {
  std::vector<Name> fields;
  Name object;
  std::optional<Condition> where;
  std::vector<OrderItem> order_by;
  std::optional<std::int64_t> limit;
};

// A syntax error: what went wrong and where (byte offset into the statement).
struct SyntaxError {
  std::string message;
  std::size_t pos = 0;
};

// Parses `text`; a failure carries a SyntaxError payload.
platform::Result<Statement> Parse(std::string_view text);

}  // namespace sim::salesforce::soql
