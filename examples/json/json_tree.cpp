// json_tree: reads a JSON text from the file named on the command line, or from standard input,
// says whether it is valid and prints its syntax tree (or its parse tree) and node counts, or
// the tree alone in graphviz's DOT or as JSON.
//
//   json_tree [--parse-tree] [--trace] [--format text|dot|json] [--max-input BYTES]
//             [--max-memory BYTES] [FILE]
//
// With --trace it first prints every step of the build (peg::trace_writer), written while the
// build runs, then the tree. The tree (and what the trace keeps per node) may take --max-memory
// bytes, by default half of what the machine leaves the process beside its text.
//
// Exit status 0 for a valid text; 1 for an invalid one, for standard output that cannot be
// written, for a tree larger than its memory limit, and when memory runs out; 2 when the input
// cannot be read or is larger than the input limit, and for a wrong command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "cli/input.hpp"
#include "cli/memory.hpp"
#include "cli/options.hpp"
#include "json/json.hpp"
#include "json/json_rule_ids.hpp"
#include "json/json_rule_names.hpp"
#include "peg/compact_node.hpp"
#include "peg/error_report.hpp"
#include "peg/trace.hpp"
#include "render/dot_writer.hpp"
#include "render/json_writer.hpp"
#include "render/layout.hpp"
#include "render/streamed_trace.hpp"
#include "render/tree_printer.hpp"

namespace {

using peg_trees::cli::default_max_memory;
using peg_trees::cli::input;
using peg_trees::cli::output_format;
using peg_trees::cli::parse_format;
using peg_trees::cli::parse_size;

namespace json = peg_trees::json;

// The names of the node kinds (json_rule_names.hpp), which the playground shows too.
constexpr const auto& json_rule_names = json::rule_names;

// The project's notation with JSON's names. A scalar prints as its text; an object or array
// always prints as a node, so an empty one shows as "object<>" or "array<>" rather than as its
// text. The tree goes to a file or a pipe as a whole, so the printer leaves the flushes to the
// stream's buffer.
class json_printer : public peg_trees::compact_tree_printer {
 public:
  explicit json_printer(std::ostream& out)
      : peg_trees::compact_tree_printer(out, 80, std::begin(json_rule_names),
                                        std::end(json_rule_names), peg_trees::line_flush::none) {}

  [[nodiscard]] bool is_leaf(const peg::compact_node& node) const override {
    return json::is_scalar(node.id);
  }
};

// The default input limit, 1 GiB: a larger text is not read.
constexpr std::size_t default_max_input = std::size_t{1} << 30;

// Whether `byte` can begin a JSON text: JSON's blanks come before it, then one of these.
bool may_start_text(char byte) {
  return std::strchr("{[\"-0123456789tfn", byte) != nullptr && byte != '\0';
}

bool is_blank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

int count_nodes(const peg::compact_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

int usage() {
  std::cerr
      << "usage: json_tree [--parse-tree] [--trace] [--format text|dot|json] [--max-input BYTES]\n"
         "                 [--max-memory BYTES] [FILE]\n"
         "Reads a JSON text from FILE, or from standard input without FILE or with \"-\",\n"
         "and prints its syntax tree, or with --parse-tree its parse tree (where objects\n"
         "and arrays of one element are kept). --trace first prints every step of the\n"
         "build. --format dot writes the tree alone as a graphviz digraph, --format json\n"
         "as JSON. Input larger than --max-input BYTES (default 1073741824) is not read;\n"
         "the tree and the trace may take --max-memory BYTES (default half the memory\n"
         "left beside the text). Exit status: 0 valid, 1 invalid (or output not\n"
         "writable, or the tree too large, or out of memory), 2 input not readable or\n"
         "too large.\n";
  return 2;
}

int cannot_write() {
  std::cerr << "json_tree: cannot write to standard output\n";
  return 1;
}

// Prints the tree of a valid text in the chosen format.
void print(const json::tree_context& context, const std::string& text, output_format format,
           const peg::tree_kind& kind) {
  const peg::compact_node& root = *context.root();
  if (format == output_format::dot) {
    peg_trees::write_dot(std::cout, root, std::begin(json_rule_names), std::end(json_rule_names));
    return;
  }
  if (format == output_format::json) {
    peg_trees::write_json(std::cout, root, text.c_str(), std::begin(json_rule_names),
                          std::end(json_rule_names));
    return;
  }
  std::cout << "valid JSON, " << text.size() << " bytes; " << kind.name << " tree:\n    ";
  const json_printer printer(std::cout);
  int indent = 4;
  peg_trees::print_tree(root, printer, indent, 0);
  std::cout << '\n'
            << "nodes: " << count_nodes(&root) << " in the tree, " << context.allocated_count()
            << " allocated by the pool\n";
}

// Reads, checks and prints; every ending but memory exhaustion.
// A max_memory of 0 is the default for the text.
int run(const char* path, output_format format, const peg::tree_kind& kind, bool trace,
        std::size_t max_input, std::size_t max_memory) {
  // The name as messages show it: a file name's control bytes never reach the terminal.
  const std::string shown = peg::printable(path == nullptr ? "standard input" : path);
  const bool from_stdin = path == nullptr || std::strcmp(path, "-") == 0;
  std::FILE* const file = from_stdin ? stdin : std::fopen(path, "rb");
  if (file == nullptr) {
    std::cerr << "json_tree: cannot read " << shown << ": " << std::strerror(errno) << '\n';
    return 2;
  }
  errno = 0;
  // A chunk ends the reading when the first byte after the leading blanks cannot begin a JSON
  // text: the text is invalid at or before it whatever follows.
  bool seen_start = false;
  const input in =
      peg_trees::cli::read_input(file, max_input, [&seen_start](std::string_view chunk) {
        if (seen_start) {
          return false;
        }
        const char* const end = chunk.data() + chunk.size();
        const char* const start = std::find_if_not(chunk.data(), end, is_blank);
        if (start == end) {
          return false;
        }
        seen_start = true;
        return !may_start_text(*start);
      });
  if (!from_stdin) {
    std::fclose(file);
  }
  if (in.end == input::ending::read_error) {
    std::cerr << "json_tree: cannot read " << shown << ": "
              << (in.error != 0 ? std::strerror(in.error) : "read error") << '\n';
    return 2;
  }
  if (in.end == input::ending::too_large) {
    std::cerr << "json_tree: cannot read " << shown << ": larger than the input limit of "
              << max_input << " bytes\n";
    return 2;
  }
  const std::string& text = in.text;

  json::tree_context plain;
  json::trace_context traced;
  // Each event is written as the build makes it; a failed write ends the build.
  peg_trees::streamed_trace<decltype(json_rule_names)> sink(std::cout, json_rule_names);
  traced.set_trace_sink(peg::trace_sink::to(sink));
  json::tree_context& context = trace ? traced : plain;
  if (max_memory == 0) {
    max_memory = default_max_memory(text.size());
  }
  context.set_memory_limit(max_memory);
  bool valid = false;
  try {
    valid = trace ? json::build_tree(kind, text.c_str(), text.size(), traced)
                  : json::build_tree(kind, text.c_str(), text.size(), plain);
  } catch (const peg_trees::output_failed&) {
    return cannot_write();
  }
  if (context.memory_exceeded()) {
    std::cerr << "json_tree: the tree needs more than " << max_memory << " bytes\n";
    return 1;
  }
  if (!valid) {
    const peg::error_report report = json::report_error(text.c_str(), text.size());
    std::cerr << "json_tree: " << shown << ": not valid JSON at byte " << report.offset;
    if (report.reason == peg::error_reason::depth_limit) {
      std::cerr << ", where arrays and objects nest deeper than " << json::max_nesting;
    }
    std::cerr << '\n';
    peg::write_error(std::cerr, path == nullptr ? "<stdin>" : path, text, report);
    return 1;
  }
  print(context, text, format, kind);
  std::cout.flush();
  return std::cout ? 0 : cannot_write();
}

}  // namespace

int main(int argc, char** argv) {
  bool parse_tree = false;
  bool trace = false;
  bool format_given = false;
  bool limit_given = false;
  bool memory_given = false;
  output_format format = output_format::text;
  std::size_t max_input = default_max_input;
  std::size_t max_memory = 0;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--parse-tree" && !parse_tree && path == nullptr) {
      parse_tree = true;
    } else if (argument == "--trace" && !trace && path == nullptr) {
      trace = true;
    } else if (argument == "--format" && !format_given && path == nullptr && has_value &&
               parse_format(argv[i + 1], format)) {
      format_given = true;
      ++i;
    } else if (argument == "--max-input" && !limit_given && path == nullptr && has_value &&
               parse_size(argv[i + 1], max_input)) {
      limit_given = true;
      ++i;
    } else if (argument == "--max-memory" && !memory_given && path == nullptr && has_value &&
               parse_size(argv[i + 1], max_memory)) {
      memory_given = true;
      ++i;
    } else if ((argument == "-" || !argument.starts_with('-')) && path == nullptr) {
      path = argv[i];
    } else {
      return usage();
    }
  }
  // Standard output is written through a buffer of its own rather than C stdio's. A write past
  // the file size limit (ulimit -f) fails instead of ending the program by SIGXFSZ, so that it
  // is reported like any other failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  // A tree's spans are of at most peg::compact_node::max_length bytes: no larger text is read.
  max_input = std::min(max_input, peg::compact_node::max_length);
  try {
    // Its buffers are the program's first allocations.
    std::ios::sync_with_stdio(false);
    return run(path, format,
               *peg::find_tree_kind(json::tree_kinds, parse_tree ? "parse" : "syntax"), trace,
               max_input, max_memory);
  } catch (const std::bad_alloc&) {
    // The text and the tree are released by now. Through C stdio, which needs no allocation:
    // when the streams' own buffers could not be made, std::cerr may be unusable.
    std::fputs("json_tree: out of memory\n", stderr);
    return 1;
  }
}
