// peg_run: reads a grammar written as text and a text, and prints the text's syntax tree (or
// its parse tree) under the grammar, or why the text is rejected; or writes the grammar as
// compile-time C++.
//
//   peg_run [--parse-tree] [--trace | --trace-all] [--memoize] [--format text|dot|json]
//           [--max-input BYTES] [--max-memory BYTES] GRAMMAR [FILE]
//   peg_run --emit-cpp [--namespace NAME] GRAMMAR
//
// With --trace it first prints every step of the build (peg::trace_writer), written while the
// build runs, then the tree; --trace-all adds every terminal tested and every rule without a
// node entered, matched or failed.
//
// Exit status 0 for an accepted text (and a written header); 1 for a rejected one, for standard
// output that cannot be written, for a tree larger than its memory limit (--max-memory, by
// default half of what the machine leaves beside the text), and when memory runs out; 2 when the
// grammar or the input cannot be read or the input is larger than the input limit, and for a wrong
// command line; 3 when the grammar has errors.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "cli/input.hpp"
#include "cli/memory.hpp"
#include "cli/options.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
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

namespace engine = peg_trees::engine;

// A leaf rule's node prints as its text; a node rule's node always as a node, so that an empty
// one shows as "name<>".
class grammar_printer : public peg_trees::compact_tree_printer {
 public:
  grammar_printer(std::ostream& out, const engine::grammar& g)
      : peg_trees::compact_tree_printer(out, 80, g.names.data(), g.names.data() + g.names.size(),
                                        peg_trees::line_flush::none),
        grammar_(g) {}

  [[nodiscard]] bool is_leaf(const peg::compact_node& node) const override {
    return grammar_.rules[static_cast<std::size_t>(node.id)].kind == engine::rule_kind::leaf;
  }

 private:
  const engine::grammar& grammar_;
};

constexpr std::size_t default_max_input = std::size_t{1} << 30;

int count_nodes(const peg::compact_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

int usage() {
  std::cerr
      << "usage: peg_run [--parse-tree] [--trace | --trace-all] [--memoize]\n"
         "               [--format text|dot|json] [--max-input BYTES] [--max-memory BYTES]\n"
         "               GRAMMAR [FILE]\n"
         "       peg_run --emit-cpp [--namespace NAME] GRAMMAR\n"
         "Reads a grammar from GRAMMAR and a text from FILE, or from standard input without\n"
         "FILE or with \"-\", and prints the text's syntax tree, or with --parse-tree its parse\n"
         "tree. --trace first prints every step of the build as it happens; --trace-all also\n"
         "every terminal tested and every rule without a node entered, matched or failed.\n"
         "--memoize remembers each rule's outcome at each offset where the rule builds no\n"
         "node. --format dot writes the tree alone as a graphviz digraph, --format json as\n"
         "JSON. Input larger than BYTES (default 1073741824) is not read; the tree and the\n"
         "trace may take --max-memory BYTES (default half the memory the machine leaves).\n"
         "--emit-cpp writes the grammar as a C++ header. Exit status: 0 accepted, 1 rejected\n"
         "(or output not writable, or the tree too large, or out of memory), 2 grammar or\n"
         "input not readable or too large, 3 errors in the grammar.\n";
  return 2;
}

int cannot_write() {
  std::cerr << "peg_run: cannot write to standard output\n";
  return 1;
}

// Reads a whole file; false (with errno) when it cannot be read.
bool read_file(const char* path, std::string& out) {
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    out.append(buffer, got);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  errno = error;
  return !failed;
}

void print(const engine::grammar& g, const peg::compact_tree_context& context,
           const std::string& text, output_format format, bool parse_tree) {
  const peg::compact_node* const root = context.root();
  const auto* const first = g.names.data();
  const auto* const last = first + g.names.size();
  if (format == output_format::dot) {
    for (const peg::compact_node* node = root; node != nullptr; node = node->next) {
      peg_trees::write_dot(std::cout, *node, first, last);
    }
    return;
  }
  if (format == output_format::json) {
    // One value for one top-level node, an array of them otherwise.
    const bool several = root == nullptr || root->next != nullptr;
    if (several) {
      std::cout << '[';
    }
    for (const peg::compact_node* node = root; node != nullptr; node = node->next) {
      if (node != root) {
        std::cout << ',';
      }
      peg_trees::write_json(std::cout, *node, text.c_str(), first, last);
    }
    if (several) {
      std::cout << "]\n";
    }
    return;
  }
  std::cout << "accepted, " << text.size() << " bytes; " << (parse_tree ? "parse" : "syntax")
            << " tree:\n";
  const grammar_printer printer(std::cout, g);
  if (root == nullptr) {
    std::cout << "    (no nodes)\n";
  }
  for (const peg::compact_node* node = root; node != nullptr; node = node->next) {
    std::cout << "    ";
    int indent = 4;
    peg_trees::print_tree(*node, printer, indent, 0);
    std::cout << '\n';
  }
  std::cout << "nodes: " << count_nodes(root) << " in the tree, " << context.allocated_count()
            << " allocated by the pool\n";
}

struct options {
  bool parse_tree = false;
  bool trace = false;
  bool trace_all = false;  // terminals and rules without a node too
  bool memoize = false;
  bool emit = false;
  output_format format = output_format::text;
  std::size_t max_input = default_max_input;
  std::size_t max_memory = 0;  // the default for the text
  std::string_view space = "peg_grammar";
  const char* grammar_path = nullptr;
  const char* path = nullptr;
};

int run(const options& o) {
  std::string grammar_text;
  if (!read_file(o.grammar_path, grammar_text)) {
    std::cerr << "peg_run: cannot read " << o.grammar_path << ": " << std::strerror(errno) << '\n';
    return 2;
  }
  const engine::load_result loaded = engine::load(grammar_text);
  engine::write_diagnostics(std::cerr, o.grammar_path, grammar_text, loaded);
  if (!loaded.loaded) {
    return 3;
  }
  const engine::grammar& g = *loaded.loaded;
  if (o.emit) {
    engine::emit_cpp(std::cout, g, o.space);
    std::cout.flush();
    return std::cout ? 0 : cannot_write();
  }

  const char* const shown = o.path == nullptr ? "standard input" : o.path;
  const bool from_stdin = o.path == nullptr || std::strcmp(o.path, "-") == 0;
  std::FILE* const file = from_stdin ? stdin : std::fopen(o.path, "rb");
  if (file == nullptr) {
    std::cerr << "peg_run: cannot read " << shown << ": " << std::strerror(errno) << '\n';
    return 2;
  }
  errno = 0;
  // A tree's spans are of at most peg::compact_node::max_length bytes: no larger text is read.
  const std::size_t max_input = std::min(o.max_input, peg::compact_node::max_length);
  const input in = peg_trees::cli::read_input(file, max_input);
  if (!from_stdin) {
    std::fclose(file);
  }
  if (in.end == input::ending::read_error) {
    std::cerr << "peg_run: cannot read " << shown << ": "
              << (in.error != 0 ? std::strerror(in.error) : "read error") << '\n';
    return 2;
  }
  if (in.end == input::ending::too_large) {
    std::cerr << "peg_run: cannot read " << shown << ": larger than the input limit of "
              << max_input << " bytes\n";
    return 2;
  }
  const std::string& text = in.text;
  const engine::tree kind = o.parse_tree ? engine::tree::parse : engine::tree::syntax;

  // The whole text must match: the entry rule's match must end at the text's end.
  peg::compact_tree_context plain;
  engine::trace_context traced;
  // Each event is written as the build makes it; a failed write ends the build.
  peg_trees::streamed_trace<decltype(g.names)> sink(std::cout, g.names,
                                                    engine::terminal_speller(g));
  traced.set_trace_sink(peg::trace_sink::to(sink));
  if (o.trace_all) {
    peg::trace_filter everything;
    everything.terminals = true;
    everything.plain_rules = true;
    traced.set_trace_filter(everything);
  }
  const bool trace = o.trace || o.trace_all;
  peg::compact_tree_context& context = trace ? traced : plain;
  const std::size_t max_memory = o.max_memory != 0 ? o.max_memory : default_max_memory(text.size());
  context.set_memory_limit(max_memory);
  engine::run_options run_options;
  run_options.memoize = o.memoize;
  engine::run_stats stats;
  bool accepted = false;
  try {
    accepted = trace ? engine::build(g, kind, text, traced)
                     : engine::build(g, kind, text, plain, run_options, &stats);
  } catch (const peg_trees::output_failed&) {
    return cannot_write();
  }
  if (context.memory_exceeded()) {
    std::cerr << "peg_run: the tree needs more than " << max_memory << " bytes\n";
    return 1;
  }
  if (!accepted) {
    const peg::error_report report = engine::report_error(g, text);
    std::cerr << "peg_run: " << shown << ": rejected at byte " << report.offset;
    if (report.reason == peg::error_reason::depth_limit) {
      std::cerr << ", where the rules nest deeper than " << peg::depth_limit::default_limit;
    }
    std::cerr << '\n';
    peg::write_error(std::cerr, o.path == nullptr ? "<stdin>" : o.path, text, report);
    return 1;
  }
  print(g, context, text, o.format, o.parse_tree);
  std::cout.flush();
  return std::cout ? 0 : cannot_write();
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  bool format_given = false;
  bool limit_given = false;
  bool memory_given = false;
  bool space_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    const bool before_files = o.grammar_path == nullptr;
    if (argument == "--parse-tree" && !o.parse_tree && before_files) {
      o.parse_tree = true;
    } else if (argument == "--trace" && !o.trace && before_files) {
      o.trace = true;
    } else if (argument == "--trace-all" && !o.trace_all && before_files) {
      o.trace_all = true;
    } else if (argument == "--memoize" && !o.memoize && before_files) {
      o.memoize = true;
    } else if (argument == "--emit-cpp" && !o.emit && before_files) {
      o.emit = true;
    } else if (argument == "--namespace" && !space_given && before_files && has_value) {
      o.space = argv[++i];
      space_given = true;
    } else if (argument == "--format" && !format_given && before_files && has_value &&
               parse_format(argv[i + 1], o.format)) {
      format_given = true;
      ++i;
    } else if (argument == "--max-input" && !limit_given && before_files && has_value &&
               parse_size(argv[i + 1], o.max_input)) {
      limit_given = true;
      ++i;
    } else if (argument == "--max-memory" && !memory_given && before_files && has_value &&
               parse_size(argv[i + 1], o.max_memory)) {
      memory_given = true;
      ++i;
    } else if (!argument.starts_with('-') && o.grammar_path == nullptr) {
      o.grammar_path = argv[i];
    } else if ((argument == "-" || !argument.starts_with('-')) && o.grammar_path != nullptr &&
               o.path == nullptr && !o.emit) {
      o.path = argv[i];
    } else {
      return usage();
    }
  }
  const bool emit_alone = !o.parse_tree && !o.trace && !o.trace_all && !o.memoize &&
                          !format_given && !limit_given && !memory_given;
  if (o.grammar_path == nullptr || (o.emit && !emit_alone) || (space_given && !o.emit)) {
    return usage();
  }
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::ios::sync_with_stdio(false);
    return run(o);
  } catch (const std::bad_alloc&) {
    std::fputs("peg_run: out of memory\n", stderr);
    return 1;
  }
}
