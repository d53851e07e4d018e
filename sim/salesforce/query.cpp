/*
 * Answers a SOQL SELECT from an in-memory Store. RunQuery parses the statement, finds the table,
 * then uses a Binder to check the selected fields, the WHERE condition and the ORDER BY items
 * against that table's schema. The Binder keeps the first failure as an ApiFailure whose message
 * points into the statement through Located. Every check finishes before any record is read. The
 * bound condition tree is then tested on each record with Matches, and the matching records are
 * stable-sorted by the sort keys, cut to LIMIT and rendered as JSON objects.
 */
#include "sim/salesforce/query.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "sim/salesforce/api_error.h"
#include "sim/salesforce/ids.h"
#include "sim/salesforce/soql.h"
#include "sim/salesforce/text.h"

namespace sim::salesforce {
namespace {

using nlohmann::ordered_json;
using soql::Condition;
using soql::Literal;

// The service's way of pointing into a statement: the line, a caret under the column, the
// position, then what is wrong.
std::string Located(std::string_view statement, std::size_t pos, std::string_view message) {
  // A position past the end is clamped so the caret lands just after the last character. For
  // "SELECT Id\nFROM Foo" with pos 15, the line starts at 10 and row is 2. Column is 15 - 10 + 1 =
  // 6, so the output shows "FROM Foo", five spaces, a caret, then "ERROR at Row:2:Column:6".
  pos = std::min(pos, statement.size());
  // Position 0 is handled apart because pos - 1 would wrap around. Searching from pos - 1 keeps a
  // newline sitting exactly at pos on the line it ends.
  const std::size_t newline = pos == 0 ? std::string_view::npos : statement.rfind('\n', pos - 1);
  const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
  const std::size_t end = std::min(statement.find('\n', begin), statement.size());
  const auto row = 1 + std::count(statement.begin(), statement.begin() + begin, '\n');
  const std::size_t column = pos - begin + 1;
  return fmt::format("\n{}\n{}^\nERROR at Row:{}:Column:{}\n{}",
                     statement.substr(begin, end - begin), std::string(column - 1, ' '), row,
                     column, message);
}

// A condition bound to the schema: fields resolved, literals checked and converted.
struct Bound {
  Condition::Kind kind = Condition::Kind::kCompare;
  const Field* field = nullptr;
  Condition::Op op = Condition::Op::kEqual;
  // Holds one entry per literal in the source condition: one for = and !=, several for an IN list.
  // A NULL literal is stored as JSON null.
  std::vector<ordered_json> values;  // null, text, boolean or number
  // Filled only for And, Or and Not conditions, in the same order as the parsed children.
  std::vector<Bound> children;
};

// Checks parts of one statement against one table and keeps a failure in error_. Methods that fail
// return false or nullptr, and the caller must then return error() before another failure replaces
// it.
class Binder {
 public:
  Binder(std::string_view statement, const Table& table) : statement_(statement), table_(table) {}

  platform::Error error() const { return error_; }

  // Looks the name up in the table's schema. On a miss it records INVALID_FIELD at the name's
  // position and returns nullptr.
  const Field* Resolve(const soql::Name& name) {
    const Field* field = table_.schema().Find(name.text);
    if (field == nullptr) {
      Fail("INVALID_FIELD", name.pos,
           fmt::format("No such column '{}' on entity '{}'. If you are attempting to use a "
                       "custom field, be sure to append the '__c' after the custom field name. "
                       "Please reference your WSDL or the describe call for the appropriate "
                       "names.",
                       name.text, table_.schema().name));
    }
    return field;
  }

  // Copies the parsed condition into `out` recursively and stops at the first failure. A
  // comparison resolves its field, refuses address fields, then converts each literal to the
  // field's type.
  bool Bind(const Condition& in, Bound& out) {
    out.kind = in.kind;
    if (in.kind != Condition::Kind::kCompare) {
      // Children are sized first so each one binds in place into out.children[i].
      out.children.resize(in.children.size());
      for (std::size_t i = 0; i < in.children.size(); ++i) {
        if (!Bind(in.children[i], out.children[i])) return false;
      }
      return true;
    }
    out.field = Resolve(in.field);
    if (out.field == nullptr) return false;
    if (out.field->type == FieldType::kAddress) {
      return Fail("INVALID_FIELD", in.field.pos,
                  fmt::format("field '{}' can not be filtered in a query call", out.field->name));
    }
    out.op = in.op;
    for (const Literal& literal : in.values) {
      ordered_json value;
      if (!Convert(*out.field, literal, value)) return false;
      out.values.push_back(std::move(value));
    }
    return true;
  }

  // Returns false so callers can return it directly. It is public because RunQuery reports
  // duplicate fields and unsortable fields through it.
  bool Fail(std::string_view code, std::size_t pos, std::string_view message) {
    error_ = ApiFailure({400, std::string(code), Located(statement_, pos, message), {}});
    return false;
  }

 private:
  // A NULL literal is accepted for any field type. Id and lookup fields need a quoted text that
  // CanonicalId accepts, and the value is kept in canonical form.
  bool Convert(const Field& field, const Literal& literal, ordered_json& out) {
    if (literal.kind == Literal::Kind::kNull) {
      out = nullptr;
      return true;
    }
    switch (field.type) {
      case FieldType::kId:
      case FieldType::kLookup:
        if (literal.kind != Literal::Kind::kText) return WrongType(field, literal, "id", true);
        if (const auto id = CanonicalId(literal.text)) {
          out = *id;
          return true;
        }
        return Fail("INVALID_QUERY_FILTER_OPERATOR", literal.pos,
                    fmt::format("invalid ID field: {}", literal.text));
      case FieldType::kText:
        if (literal.kind != Literal::Kind::kText) return WrongType(field, literal, "string", true);
        out = literal.text;
        return true;
      case FieldType::kBoolean:
        if (literal.kind != Literal::Kind::kBoolean) {
          return WrongType(field, literal, "boolean", false);
        }
        out = literal.boolean;
        return true;
      case FieldType::kDouble: {
        double number = 0;
        const auto* end = literal.text.data() + literal.text.size();
        // The whole text must parse as a double. For "12x", from_chars stops before the end, so
        // the literal is refused.
        if (literal.kind != Literal::Kind::kNumber ||
            std::from_chars(literal.text.data(), end, number).ptr != end) {
          return WrongType(field, literal, "double", false);
        }
        out = number;
        return true;
      }
      // No conversion exists for date-time fields, so any non-null literal reaches the dateTime
      // error. Address fields are already refused in Bind.
      case FieldType::kDateTime:
      case FieldType::kAddress:
        break;
    }
    return WrongType(field, literal, "dateTime", false);
  }

  // `quoted` picks the wording "should be enclosed" or "should not be enclosed" in quotes.
  bool WrongType(const Field& field, const Literal& literal, std::string_view type, bool quoted) {
    return Fail("INVALID_FIELD", literal.pos,
                fmt::format("value of filter criterion for field '{}' must be of type {} and "
                            "should {}be enclosed in quotes",
                            field.name, type, quoted ? "" : "not "));
  }

  std::string_view statement_;
  const Table& table_;
  platform::Error error_;
};

bool Same(const ordered_json& stored, const ordered_json& literal) {
  if (literal.is_null() || stored.is_null()) return literal.is_null() && stored.is_null();
  if (literal.is_string() && stored.is_string()) {
    return EqualsIgnoreCase(stored.get_ref<const std::string&>(),
                            literal.get_ref<const std::string&>());
  }
  if (literal.is_number() && stored.is_number()) {
    return literal.get<double>() == stored.get<double>();
  }
  return stored == literal;
}

// A comparison holds when any value matches the stored one, and != and NOT IN invert that. With IN
// ('a','b'), a record holding "B" matches, and under NOT IN it does not. "= null" matches records
// whose value is null.
bool Matches(const Table& table, const Record& record, const Bound& condition) {
  const auto& children = condition.children;
  const auto test = [&](const Bound& child) { return Matches(table, record, child); };
  switch (condition.kind) {
    case Condition::Kind::kAnd:
      return std::all_of(children.begin(), children.end(), test);
    case Condition::Kind::kOr:
      return std::any_of(children.begin(), children.end(), test);
    case Condition::Kind::kNot:
      return !test(children.front());
    case Condition::Kind::kCompare:
      break;
  }
  const ordered_json stored = table.Read(record, *condition.field);
  const bool any = std::any_of(condition.values.begin(), condition.values.end(),
                               [&](const ordered_json& value) { return Same(stored, value); });
  const bool negated =
      condition.op == Condition::Op::kNotEqual || condition.op == Condition::Op::kNotIn;
  return negated ? !any : any;
}

// Orders two non-null values of one field: texts ignoring case, then booleans and numbers.
int Compare(const ordered_json& a, const ordered_json& b) {
  if (a.is_string() && b.is_string()) {
    // Lowercased copies make "apple" sort before "Banana", where byte order would put "B" first.
    const std::string x = ToLowerAscii(a.get_ref<const std::string&>());
    const std::string y = ToLowerAscii(b.get_ref<const std::string&>());
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  return a < b ? -1 : (b < a ? 1 : 0);
}

// One per ORDER BY item, in statement order. An earlier key decides before a later one.
struct SortKey {
  const Field* field;
  bool descending;
  bool nulls_first;
};

void Sort(const Table& table, std::vector<const Record*>& rows, const std::vector<SortKey>& keys) {
  // A stable sort keeps records that tie on every key in table order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Record* a, const Record* b) {
    for (const SortKey& key : keys) {
      const ordered_json x = table.Read(*a, *key.field);
      const ordered_json y = table.Read(*b, *key.field);
      // When exactly one value is null, the null goes first only if nulls_first is set, whatever
      // the direction. With nulls_first false and y null, this returns true, so x comes before y.
      if (x.is_null() != y.is_null()) return x.is_null() == key.nulls_first;
      // Two nulls tie on this key, so the next key decides.
      if (x.is_null()) continue;
      const int order = Compare(x, y);
      if (order != 0) return key.descending ? order > 0 : order < 0;
    }
    return false;
  });
}

// Since ordered_json keeps insertion order, "attributes" is written first and the fields follow in
// SELECT order. The url reads "/services/data/v{api_version}/sobjects/{type}/{Id}".
ordered_json Render(const Table& table, const Record& record,
                    const std::vector<const Field*>& fields, std::string_view api_version) {
  const std::string& type = table.schema().name;
  ordered_json row = {
      {"attributes",
       {{"type", type},
        {"url", fmt::format("/services/data/v{}/sobjects/{}/{}", api_version, type, record.id)}}}};
  for (const Field* field : fields) row[field->name] = table.Read(record, *field);
  return row;
}

}  // namespace

platform::Result<std::vector<ordered_json>> RunQuery(const Store& store, std::string_view soql,
                                                     std::string_view api_version) {
  auto [statement, syntax] = soql::Parse(soql);
  // The SyntaxError payload's position and message become a MALFORMED_QUERY failure.
  if (syntax) {
    const auto* where = syntax.As<soql::SyntaxError>();
    return {{},
            ApiFailure({400, "MALFORMED_QUERY", Located(soql, where->pos, where->message), {}})};
  }
  const Table* table = store.Find(statement.object.text);
  if (table == nullptr) {
    return {{},
            ApiFailure({400,
                        "INVALID_TYPE",
                        Located(soql, statement.object.pos,
                                fmt::format("sObject type '{}' is not supported. If you are "
                                            "attempting to use a custom object, be sure to "
                                            "append the '__c' after the entity name. Please "
                                            "reference your WSDL or the describe call for "
                                            "the appropriate names.",
                                            statement.object.text)),
                        {}})};
  }
  Binder binder(soql, *table);
  std::vector<const Field*> fields;
  for (const soql::Name& name : statement.fields) {
    const Field* field = binder.Resolve(name);
    if (field == nullptr) return {{}, binder.error()};
    // Duplicates are found by comparing resolved Field pointers, so two names that Find maps to
    // the same field also count.
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) {
      binder.Fail("MALFORMED_QUERY", name.pos,
                  fmt::format("duplicate field selected: {}", field->name));
      return {{}, binder.error()};
    }
    fields.push_back(field);
  }
  Bound where;
  // Without a WHERE clause `where` stays default, and the check before Matches below means it is
  // never tested.
  if (statement.where && !binder.Bind(*statement.where, where)) return {{}, binder.error()};
  std::vector<SortKey> keys;
  for (const soql::OrderItem& item : statement.order_by) {
    const Field* field = binder.Resolve(item.field);
    if (field == nullptr) return {{}, binder.error()};
    if (field->type == FieldType::kAddress) {
      binder.Fail("INVALID_FIELD", item.field.pos,
                  fmt::format("field '{}' can not be sorted in a query call", field->name));
      return {{}, binder.error()};
    }
    keys.push_back({field, item.descending, item.nulls_first});
  }

  std::vector<const Record*> rows;
  for (const Record& record : table->records()) {
    if (!statement.where || Matches(*table, record, where)) rows.push_back(&record);
  }
  Sort(*table, rows, keys);
  // LIMIT is applied after sorting, so it keeps the first rows in ORDER BY order. A limit at or
  // above the row count changes nothing.
  if (statement.limit && rows.size() > static_cast<std::size_t>(*statement.limit)) {
    rows.resize(static_cast<std::size_t>(*statement.limit));
  }
  std::vector<ordered_json> out;
  // The rows are pointers into the table's records, and the Store is const for the whole call.
  out.reserve(rows.size());
  for (const Record* record : rows) out.push_back(Render(*table, *record, fields, api_version));
  return {std::move(out), {}};
}

}  // namespace sim::salesforce
