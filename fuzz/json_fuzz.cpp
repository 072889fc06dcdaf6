// For arbitrary bytes: the JSON recognizer and both tree builders must agree, every tree must be
// well formed, the error report of a rejected text must point at the first byte that no JSON text
// can continue with, as a validator of its own computes it, and disposing of a tree must return
// every node. A violated property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_checks.hpp"
#include "json/json.hpp"
#include "json/json_rule_ids.hpp"

namespace {

namespace json = peg_trees::json;

using peg_trees::fuzz::count_children;
using peg_trees::fuzz::dispose_and_check;
using peg_trees::fuzz::require;

// An incremental JSON validator, written apart from the grammar: it takes the text a byte at a
// time and says at which byte the text stops being the beginning of any JSON text (RFC 8259,
// strings of well-formed UTF-8 by RFC 3629, at most json::max_nesting levels of arrays and
// objects), and whether the whole text is one JSON text.
class prefix_validator {
 public:
  struct verdict {
    std::size_t first_bad_byte;  // the length when there is none
    bool complete;
  };

  static verdict check(const std::string& text) {
    prefix_validator validator;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!validator.feed(static_cast<unsigned char>(text[i]))) {
        return {i, false};
      }
    }
    return {text.size(), validator.at_end()};
  }

 private:
  enum class state {
    value,          // a value must come (or, right after an opening bracket, the closing one)
    key,            // a key must come (or, right after "{", the "}")
    colon,          // after a key
    after_element,  // after a value inside an array or object
    done,           // after the top-level value
    string,         // inside a string
    escape,         // after a backslash
    hex,            // inside \uXXXX
    utf8,           // inside a multi-byte sequence
    literal,        // inside true, false or null
    minus,          // number: after "-"
    zero,           // number: the integer part is "0"
    integer,        // number: in the digits of a nonzero integer part
    point,          // number: after "."
    fraction,       // number: in the fraction's digits
    exponent_mark,  // number: after "e"
    exponent_sign,  // number: after the exponent's sign
    exponent,       // number: in the exponent's digits
  };

  static bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  [[nodiscard]] bool at_end() const {
    return state_ == state::done ||
           (stack_.empty() && (state_ == state::zero || state_ == state::integer ||
                               state_ == state::fraction || state_ == state::exponent));
  }

  void value_ended() { state_ = stack_.empty() ? state::done : state::after_element; }

  bool feed(unsigned char c) {
    switch (state_) {
      case state::value:
        return begin_value(c);
      case state::key:
        if (is_space(c)) {
          return true;
        }
        if (c == '}' && just_opened_) {
          return close('{');
        }
        if (c == '"') {
          just_opened_ = false;
          in_key_ = true;
          state_ = state::string;
          return true;
        }
        return false;
      case state::colon:
        if (is_space(c)) {
          return true;
        }
        if (c == ':') {
          state_ = state::value;
          return true;
        }
        return false;
      case state::after_element:
        if (is_space(c)) {
          return true;
        }
        if (c == ',') {
          state_ = stack_.back() == '[' ? state::value : state::key;
          return true;
        }
        return (c == ']' || c == '}') && close(c == ']' ? '[' : '{');
      case state::done:
        return is_space(c);
      case state::string:
        return string_byte(c);
      case state::escape:
        if (c == 'u') {
          hex_left_ = 4;
          state_ = state::hex;
          return true;
        }
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
            c == 't') {
          state_ = state::string;
          return true;
        }
        return false;
      case state::hex:
        if (!is_hex(c)) {
          return false;
        }
        if (--hex_left_ == 0) {
          state_ = state::string;
        }
        return true;
      case state::utf8:
        if (c < next_low_ || c > next_high_) {
          return false;
        }
        next_low_ = 0x80;
        next_high_ = 0xBF;
        if (--utf8_left_ == 0) {
          state_ = state::string;
        }
        return true;
      case state::literal:
        if (c != static_cast<unsigned char>(literal_[literal_next_])) {
          return false;
        }
        if (literal_[++literal_next_] == '\0') {
          value_ended();
        }
        return true;
      default:
        return number_byte(c);
    }
  }

  bool begin_value(unsigned char c) {
    if (is_space(c)) {
      return true;
    }
    if (c == ']' && just_opened_) {
      return close('[');
    }
    just_opened_ = false;
    switch (c) {
      case '"':
        in_key_ = false;
        state_ = state::string;
        return true;
      case '[':
      case '{':
        if (stack_.size() == static_cast<std::size_t>(json::max_nesting)) {
          return false;
        }
        stack_.push_back(static_cast<char>(c));
        just_opened_ = true;
        state_ = c == '[' ? state::value : state::key;
        return true;
      case 't':
        return start_literal("true");
      case 'f':
        return start_literal("false");
      case 'n':
        return start_literal("null");
      case '-':
        state_ = state::minus;
        return true;
      case '0':
        state_ = state::zero;
        return true;
      default:
        if (c >= '1' && c <= '9') {
          state_ = state::integer;
          return true;
        }
        return false;
    }
  }

  bool start_literal(const char* word) {
    literal_ = word;
    literal_next_ = 1;
    state_ = state::literal;
    return true;
  }

  bool close(char opening) {
    if (stack_.empty() || stack_.back() != opening) {
      return false;
    }
    stack_.pop_back();
    just_opened_ = false;
    value_ended();
    return true;
  }

  bool string_byte(unsigned char c) {
    if (c == '"') {
      if (in_key_) {
        state_ = state::colon;
      } else {
        value_ended();
      }
      return true;
    }
    if (c == '\\') {
      state_ = state::escape;
      return true;
    }
    if (c < 0x20) {
      return false;
    }
    if (c < 0x80) {
      return true;
    }
    next_low_ = 0x80;
    next_high_ = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      utf8_left_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      utf8_left_ = 2;
      if (c == 0xE0) {
        next_low_ = 0xA0;
      } else if (c == 0xED) {
        next_high_ = 0x9F;
      }
    } else if (c >= 0xF0 && c <= 0xF4) {
      utf8_left_ = 3;
      if (c == 0xF0) {
        next_low_ = 0x90;
      } else if (c == 0xF4) {
        next_high_ = 0x8F;
      }
    } else {
      return false;
    }
    state_ = state::utf8;
    return true;
  }

  // A number's byte; a byte that cannot continue a number that may end there ends it, and is then
  // taken as the first byte after the value.
  bool number_byte(unsigned char c) {
    switch (state_) {
      case state::minus:
        if (c == '0') {
          state_ = state::zero;
          return true;
        }
        if (c >= '1' && c <= '9') {
          state_ = state::integer;
          return true;
        }
        return false;
      case state::zero:
      case state::integer:
        if (is_digit(c) && state_ == state::integer) {
          return true;
        }
        if (c == '.') {
          state_ = state::point;
          return true;
        }
        if (c == 'e' || c == 'E') {
          state_ = state::exponent_mark;
          return true;
        }
        break;
      case state::point:
        if (!is_digit(c)) {
          return false;
        }
        state_ = state::fraction;
        return true;
      case state::fraction:
        if (is_digit(c)) {
          return true;
        }
        if (c == 'e' || c == 'E') {
          state_ = state::exponent_mark;
          return true;
        }
        break;
      case state::exponent_mark:
        if (c == '+' || c == '-') {
          state_ = state::exponent_sign;
          return true;
        }
        [[fallthrough]];
      case state::exponent_sign:
        if (!is_digit(c)) {
          return false;
        }
        state_ = state::exponent;
        return true;
      default:  // state::exponent
        if (is_digit(c)) {
          return true;
        }
        break;
    }
    value_ended();
    return feed(c);
  }

  state state_ = state::value;
  std::vector<char> stack_;  // the open arrays and objects, by their opening bracket
  bool just_opened_ = false;
  bool in_key_ = false;
  int hex_left_ = 0;
  int utf8_left_ = 0;
  unsigned char next_low_ = 0x80;
  unsigned char next_high_ = 0xBF;
  const char* literal_ = "";
  std::size_t literal_next_ = 0;
};

// Checks one subtree and appends the text of its scalars, in order, to `scalars`.
void check_node(const peg::compact_node& node, bool syntax_tree, std::string& scalars) {
  require(node.begin() <= node.end(), "span is ordered");
  if (json::is_scalar(node.id)) {
    require(node.child == nullptr, "scalars are leaves");
    require(node.begin() < node.end(), "scalars are not empty");
    const char first = *node.begin();
    const char last = node.end()[-1];
    switch (node.id) {
      case json::key_id:
      case json::string_id:
        require(first == '"' && last == '"' && node.end() - node.begin() >= 2,
                "strings are quoted");
        break;
      case json::number_id:
        require(first == '-' || (first >= '0' && first <= '9'), "numbers begin with a digit");
        require(last >= '0' && last <= '9', "numbers end with a digit");
        break;
      default:
        require(first == "tfn"[node.id - json::true_id], "literal matches its kind");
        break;
    }
    scalars.append(node.begin(), node.end());
    scalars += ' ';
    return;
  }
  require(node.id == json::object_id || node.id == json::array_id || node.id == json::member_id,
          "inner node kind");
  const int children = count_children(node);
  if (node.id == json::member_id) {
    require(children == 2 && node.child->id == json::key_id && node.child->next->id != json::key_id,
            "a member is a key and a value");
  } else {
    require(*node.begin() == (node.id == json::object_id ? '{' : '['), "container opens");
    require(node.end()[-1] == (node.id == json::object_id ? '}' : ']'), "container closes");
    if (syntax_tree) {
      require(children != 1, "syntax tree folds containers of one element");
    }
    for (const peg::compact_node* child = node.child; child != nullptr; child = child->next) {
      if (node.id == json::object_id) {
        require(child->id == json::member_id, "objects hold members");
      } else {
        // A member in an array is an object of one member, folded in the syntax tree.
        require(child->id != json::key_id && (syntax_tree || child->id != json::member_id),
                "arrays hold values");
      }
    }
  }
  const char* previous_end = node.begin();
  for (const peg::compact_node* child = node.child; child != nullptr; child = child->next) {
    require(previous_end <= child->begin() && child->end() <= node.end(),
            "children nested and in text order");
    previous_end = child->end();
    check_node(*child, syntax_tree, scalars);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool valid = json::recognize(text.c_str(), size);

  const prefix_validator::verdict verdict = prefix_validator::check(text);
  require(verdict.complete == valid, "the validator accepts exactly when the recognizer does");
  if (!valid) {
    const peg::error_report report = json::report_error(text.c_str(), size);
    require(report.offset == verdict.first_bad_byte,
            "the report points at the first byte no JSON text can continue with");
    require(report.reason != peg::error_reason::depth_limit || text[report.offset] == '[' ||
                text[report.offset] == '{',
            "too deep where an array or object opens");
    require((report.reason == peg::error_reason::nul_byte) ==
                (report.offset < size && text[report.offset] == '\0'),
            "a NUL byte is reported as one");
  }

  std::string scalars[2];
  for (const bool syntax_tree : {false, true}) {
    json::tree_context context;
    const bool built = syntax_tree ? json::build_syntax_tree(text.c_str(), size, context)
                                   : json::build_parse_tree(text.c_str(), size, context);
    require(built == valid, "builder accepts exactly when the recognizer does");
    require(*peg::detail::tree_access::tail(context) == nullptr,
            "insertion point is an empty link");
    if (built) {
      require(context.root() != nullptr && context.root()->next == nullptr, "one tree");
      check_node(*context.root(), syntax_tree, scalars[syntax_tree ? 1 : 0]);
    } else {
      require(context.root() == nullptr, "a rejected text leaves no tree");
      require(context.allocated_count() == context.free_count(), "all nodes free");
    }
    dispose_and_check(context);
  }
  require(scalars[0] == scalars[1], "both trees hold the same scalars");
  return 0;
}
