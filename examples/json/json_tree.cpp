// json_tree: reads a JSON text from the file named on the command line, or from standard input,
// says whether it is valid and prints its syntax tree (or its parse tree) and node counts.
//
//   json_tree [--parse-tree] [--trace] [FILE]
//
// With --trace it first prints every step of the build (peg::print_trace).
//
// Exit status 0 for a valid text, 1 for an invalid one, 2 when the input cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "json_rule_ids.hpp"
#include "peg/error_report.hpp"
#include "peg/trace.hpp"
#include "render/layout.hpp"
#include "render/tree_printer.hpp"

namespace {

namespace json = peg_trees::json;

constexpr peg_trees::rule_name_entry json_rule_names[] = {
    {json::object_id, "object"}, {json::array_id, "array"},   {json::member_id, "member"},
    {json::key_id, "key"},       {json::string_id, "string"}, {json::number_id, "number"},
    {json::true_id, "true"},     {json::false_id, "false"},   {json::null_id, "null"},
};

// The project's notation with JSON's names. A scalar prints as its text; an object or array
// always prints as a node, so an empty one shows as "object<>" or "array<>" rather than as its
// text.
class json_printer : public peg_trees::tree_printer {
 public:
  explicit json_printer(std::ostream& out)
      : tree_printer(out, 80, std::begin(json_rule_names), std::end(json_rule_names)) {}

  [[nodiscard]] bool is_leaf(const peg::tree_node& node) const override {
    return json::is_scalar(node.id);
  }
};

// The whole content of a file, or of standard input for "-"; nothing when it cannot be read.
std::optional<std::string> read_all(const char* path) {
  std::FILE* const file = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::string content;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    content.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  if (file != stdin) {
    std::fclose(file);
  }
  if (failed) {
    return std::nullopt;
  }
  return content;
}

int count_nodes(const peg::tree_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  bool parse_tree = false;
  bool trace = false;
  const char* path = nullptr;
  bool usage_error = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--parse-tree" && !parse_tree && path == nullptr) {
      parse_tree = true;
    } else if (argument == "--trace" && !trace && path == nullptr) {
      trace = true;
    } else if ((argument == "-" || !argument.starts_with('-')) && path == nullptr) {
      path = argv[i];
    } else {
      usage_error = true;
    }
  }
  if (usage_error) {
    std::cerr << "usage: json_tree [--parse-tree] [--trace] [FILE]\n"
                 "Reads a JSON text from FILE, or from standard input without FILE or with \"-\",\n"
                 "and prints its syntax tree, or with --parse-tree its parse tree (where objects\n"
                 "and arrays of one element are kept). With --trace it first prints every step\n"
                 "of the build. Exit status: 0 valid, 1 invalid, 2 input not readable.\n";
    return 2;
  }
  const char* const shown = path == nullptr ? "standard input" : path;
  errno = 0;
  const std::optional<std::string> text = read_all(path == nullptr ? "-" : path);
  if (!text) {
    std::cerr << "json_tree: cannot read " << shown << ": "
              << (errno != 0 ? std::strerror(errno) : "read error") << '\n';
    return 2;
  }

  json::tree_context plain;
  json::trace_context traced;
  json::tree_context& context = trace ? traced : plain;
  const bool valid =
      trace ? (parse_tree ? json::build_parse_tree(text->c_str(), text->size(), traced)
                          : json::build_syntax_tree(text->c_str(), text->size(), traced))
            : (parse_tree ? json::build_parse_tree(text->c_str(), text->size(), plain)
                          : json::build_syntax_tree(text->c_str(), text->size(), plain));
  if (trace) {
    peg::print_trace(std::cout, traced.trace(), json_rule_names);
  }
  if (!valid) {
    const peg::error_report report = json::report_error(text->c_str(), text->size());
    std::cerr << "json_tree: " << shown << ": not valid JSON at byte " << report.offset;
    if (report.reason == peg::error_reason::depth_limit) {
      std::cerr << ", where arrays and objects nest deeper than " << json::max_nesting;
    }
    std::cerr << '\n';
    peg::write_error(std::cerr, path == nullptr ? "<stdin>" : path, *text, report);
    return 1;
  }

  std::cout << "valid JSON, " << text->size() << " bytes; " << (parse_tree ? "parse" : "syntax")
            << " tree:\n    ";
  const json_printer printer(std::cout);
  int indent = 4;
  peg_trees::print_tree(*context.root, printer, indent, 0);
  std::cout << '\n'
            << "nodes: " << count_nodes(context.root) << " in the tree, "
            << context.pool.allocated_count() << " allocated by the pool\n";
  return 0;
}
