// The playground's binding: the console's own functions, called from JavaScript. Whatever a
// function writes to standard output is captured and handed back as bytes, so the page shows the
// console's exact text. The trees it draws are built by the same builders, of the expression
// grammar and of the JSON grammar, and handed over node by node; so are the runtime's traces of
// those builds and its error reports for rejected texts.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "frontend/commands.hpp"
#include "frontend/rule_names.hpp"
#include "frontend/tree_display.hpp"
#include "grammar/recognizer.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_kinds.hpp"
#include "json/json.hpp"
#include "json/json_rule_ids.hpp"
#include "json/json_rule_names.hpp"
#include "peg/error_report.hpp"
#include "peg/fatal_check.hpp"
#include "peg/trace.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"
#include "perf/benchmark.hpp"
#include "render/json_writer.hpp"

namespace peg_trees {

namespace {

using emscripten::val;

// Runs `command` with standard output redirected into a string; the redirection ends on every
// way out. The stream's other state (such as the precision the CPU report sets) carries over
// from call to call, as it does in the console.
template <typename Command>
std::string captured_output(Command command) {
  std::ostringstream captured;
  struct restore {
    std::streambuf* original;
    ~restore() { std::cout.rdbuf(original); }
  } const guard{std::cout.rdbuf(captured.rdbuf())};
  command();
  return captured.str();
}

// A copy of the bytes as a Uint8Array: output may hold bytes that are not UTF-8 (a rejected line
// is echoed as it was received), so it does not cross as a JavaScript string.
val bytes_of(const std::string& text) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(text.size(),
                                          reinterpret_cast<const unsigned char*>(text.data())));
}

// The figures of a pool while its tree is held, of either node type's context.
template <class Context>
void set_pool_figures(val& result, const Context& context) {
  result.set("in_use", context.allocated_count() - context.free_count());
  result.set("allocated_count", context.allocated_count());
  result.set("free_count", context.free_count());
}

val int32_array(const std::vector<std::int32_t>& numbers) {
  return val::global("Int32Array")
      .new_(emscripten::typed_memory_view(numbers.size(), numbers.data()));
}

// The page asks for a tree by its kind's name, a row of the grammar's table of kinds.
const peg::tree_kind& kind_named(std::span<const peg::tree_kind> kinds, const std::string& name) {
  const peg::tree_kind* const kind = peg::find_tree_kind(kinds, name);
  PEG_FATAL_CHECK(kind != nullptr);
  return *kind;
}

const tree_builder& expression_builder(const std::string& kind) {
  return builder_of(kind_named(tree_kinds, kind));
}

// Whether the policy of `kind` gives every rule in `ids` the shape `shape`.
bool shapes_all(const peg::tree_kind& kind, std::span<const peg::rule_id> ids, peg::shape shape) {
  return std::all_of(ids.begin(), ids.end(),
                     [&](peg::rule_id id) { return kind.shape(id) == shape; });
}

// One of a grammar's kinds of tree: {kind (the name the page asks for it by), title,
// keeps_every_node (whether its policy keeps the node of every rule in `ids`: the page then marks
// the nodes that a kind that folds may fold), folds_every_node (whether it folds every node of
// exactly one child, as the page's legend says of the marked nodes)}.
val kind_row(const char* name, const char* title, bool keeps_every_node, bool folds_every_node) {
  val row = val::object();
  row.set("kind", std::string(name));
  row.set("title", std::string(title));
  row.set("keeps_every_node", keeps_every_node);
  row.set("folds_every_node", folds_every_node);
  return row;
}
val kind_row(const peg::tree_kind& kind, std::span<const peg::rule_id> ids) {
  return kind_row(kind.name, kind.title, shapes_all(kind, ids, peg::shape::keep),
                  shapes_all(kind, ids, peg::shape::fold));
}

// The rows of a grammar's table in the order the page shows them: the kinds that keep every node
// first (the tree the others are made from), then the rest, each group in the table's order.
template <class Row>
val page_order(std::span<const peg::tree_kind> kinds, std::span<const peg::rule_id> ids,
               Row row_of) {
  val list = val::array();
  for (const bool keeps : {true, false}) {
    for (const peg::tree_kind& kind : kinds) {
      if (shapes_all(kind, ids, peg::shape::keep) == keeps) {
        list.call<void>("push", row_of(kind));
      }
    }
  }
  return list;
}

constexpr peg::rule_id expression_ids[] = {atom_id, mexpr_id, int_id, expr_id, operator_id};
constexpr peg::rule_id json_ids[] = {json::object_id, json::array_id,  json::member_id,
                                     json::key_id,    json::string_id, json::number_id,
                                     json::true_id,   json::false_id,  json::null_id};

// The trees the expression grammar builds, from the table the console and -p use, in the page's
// order, each with the console command that prints it ("-t", "-a"), if any.
val tree_kind_list() {
  return page_order(tree_kinds, expression_ids, [](const peg::tree_kind& kind) {
    val row = kind_row(kind, expression_ids);
    for (const tree_command& command : tree_commands) {
      if (std::string_view(command.kind) == kind.name) {
        row.set("command", std::string{'-', command.letter});
      }
    }
    return row;
  });
}

// The trees the JSON grammar builds, from the table json_tree uses, in the page's order.
val json_tree_kind_list() {
  return page_order(json::tree_kinds, json_ids,
                    [](const peg::tree_kind& kind) { return kind_row(kind, json_ids); });
}

// The builders that the page times for a grammar (JSON's when `json_text`, the expression
// grammar's otherwise), in the order of its rows: each tree kind of the grammar's table, then the
// recognizer: [{builder (the name repeat_build takes), label}].
val timed_builder_list(bool json_text) {
  val list = val::array();
  for (const peg::tree_kind& kind :
       json_text ? std::span<const peg::tree_kind>(json::tree_kinds) : tree_kinds) {
    val row = val::object();
    row.set("builder", std::string(kind.name));
    row.set("label", std::string(kind.name) + " tree");
    list.call<void>("push", row);
  }
  val recognizer = val::object();
  recognizer.set("builder", "recognizer");
  recognizer.set("label", "recognizer");
  list.call<void>("push", recognizer);
  return list;
}

// The console greets the user and prints the usage text before it reads the first line.
val console_start() {
  return bytes_of(captured_output([] { print_welcome(); }));
}

// What the console prints for one command line. The line is bytes without its newline; like the
// console's line buffer, it ends at its first NUL.
val console_line(const std::string& line) {
  return bytes_of(captured_output([&] { handle_line(line.c_str()); }));
}

// Whether "-n <text>" takes the text: the recognizer's verdict that set_expression follows,
// without printing the syntax tree that it prints then.
bool accepts(const std::string& text) {
  peg::cursor at = text.c_str();
  peg::no_tree context;
  return recognize_expression(at, context);
}

// What "-n <text>" prints (the syntax tree, or the two error lines), without storing the text.
val validate(const std::string& text) {
  bool accepted = false;
  const std::string output = captured_output([&] { accepted = set_expression(text.c_str()); });
  val result = val::object();
  result.set("accepted", accepted);
  result.set("output", bytes_of(output));
  return result;
}

// What the console command of the kind ("-t" for the parse tree, "-a" for the syntax tree) prints
// while `text` is the current expression.
val tree_text(const std::string& kind, const std::string& text) {
  return bytes_of(captured_output([&] { show_tree(kind_named(tree_kinds, kind), text.c_str()); }));
}

// What "-p" prints while `text` is the current expression.
val benchmark(const std::string& text) {
  return bytes_of(captured_output([&] { run_benchmark(text); }));
}

// A node and its subtree in pre-order, four numbers a node: its rule id, the offsets of its begin
// and end in the text, and its number of children. Recursion is as deep as the tree, like the
// printer's.
template <class Node>
void append_nodes(std::vector<std::int32_t>& out, const Node& node, const char* text) {
  out.push_back(node.id);
  out.push_back(static_cast<std::int32_t>(peg::node_begin(node) - text));
  out.push_back(static_cast<std::int32_t>(peg::node_end(node) - text));
  const std::size_t children = out.size();
  out.push_back(0);
  for (const Node* child = node.child; child != nullptr; child = child->next) {
    ++out[children];
    append_nodes(out, *child, text);
  }
}

// The tree of the kind that "-t" or "-a" shows for `text`, from the same builder, with the figures
// of its pool while the tree is held: {matched, end (where the expression stopped), nodes (an
// Int32Array, empty when the text does not begin with an expression), in_use, allocated_count,
// free_count}.
val tree_nodes(const std::string& kind, const std::string& text) {
  peg::tree_context context;
  peg::cursor at = text.c_str();
  const bool matched = expression_builder(kind).expr(at, context);
  std::vector<std::int32_t> nodes;
  if (matched) {
    append_nodes(nodes, *context.root(), text.c_str());
  }
  val result = val::object();
  result.set("matched", matched);
  result.set("end", static_cast<std::int32_t>(at - text.c_str()));
  result.set("nodes", int32_array(nodes));
  set_pool_figures(result, context);
  return result;
}

template <std::size_t Size>
val names_of(const rule_name_entry (&entries)[Size]) {
  val names = val::object();
  for (const rule_name_entry& entry : entries) {
    names.set(entry.rule_id, entry.name);
  }
  return names;
}

// The page's names of the expression grammar's rules: the console's, and the operator leaf's,
// which the console shows by its text alone. The page names every node it tells of by these, in
// its drawings, its player and its JSON export.
constexpr auto page_rule_names = [] {
  std::array<rule_name_entry, std::size(default_rule_names) + 1> names{};
  std::copy(std::begin(default_rule_names), std::end(default_rule_names), names.begin());
  names.back() = {operator_id, "operator"};
  return names;
}();

// The page's rule names by rule id.
val rule_names() {
  val names = val::object();
  for (const rule_name_entry& entry : page_rule_names) {
    names.set(entry.rule_id, entry.name);
  }
  return names;
}

// The expression grammar's rule ids by name, as the page tells the nodes apart.
val rule_ids() {
  val ids = val::object();
  ids.set("atom", atom_id);
  ids.set("mexpr", mexpr_id);
  ids.set("int", int_id);
  ids.set("expr", expr_id);
  ids.set("operator", operator_id);
  return ids;
}

// --- JSON: the project's JSON grammar, texts of any bytes ------------------------------------

// The longest JSON text that the page reads (1 MiB); the nesting limit is the grammar's own.
constexpr std::int32_t json_max_bytes = 1 << 20;

val json_rule_names() {
  return names_of(json::rule_names);
}

// The JSON rule ids of inner nodes, which are drawn by their names even when they are empty.
val json_inner_ids() {
  val ids = val::array();
  for (const rule_name_entry& entry : json::rule_names) {
    if (!json::is_scalar(entry.rule_id)) {
      ids.call<void>("push", entry.rule_id);
    }
  }
  return ids;
}

// A report of the runtime's (peg/error_report.hpp) as {offset, line, column, expected (an array
// of strings), reason ('missing_token', 'nul_byte' or 'depth_limit'), message, written (the
// report as peg::write_error writes it, source line and caret included)}.
val report_of(const peg::error_report& report, std::string_view name, const std::string& text) {
  static constexpr const char* reasons[] = {"missing_token", "nul_byte", "depth_limit"};
  val result = val::object();
  result.set("offset", static_cast<std::int32_t>(report.offset));
  result.set("line", static_cast<std::int32_t>(report.line));
  result.set("column", static_cast<std::int32_t>(report.column));
  val expected = val::array();
  for (const std::string& item : report.expected) {
    expected.call<void>("push", item);
  }
  result.set("expected", expected);
  result.set("reason", reasons[static_cast<int>(report.reason)]);
  result.set("message", peg::error_message(report));
  std::ostringstream written;
  peg::write_error(written, name, text, report);
  result.set("written", bytes_of(written.str()));
  return result;
}

// {accepted, report}: whether the text is JSON, and for a rejected one the runtime's report.
val json_check(const std::string& text) {
  val result = val::object();
  const bool accepted = json::recognize(text.c_str(), text.size());
  result.set("accepted", accepted);
  if (!accepted) {
    result.set("report", report_of(json::report_error(text.c_str(), text.size()), "json", text));
  }
  return result;
}

// The runtime's report for an expression that -n rejects, from the recognizer that -n runs.
val expression_report(const std::string& text) {
  peg::error_context<peg::no_tree> context;
  const peg::error_report report =
      peg::report_error<recognizer_grammar::whole_text>(text.c_str(), text.size(), context);
  return report_of(report, "expression", text);
}

// The tree of a JSON text of the kind, as tree_nodes gives the expression's: {matched, nodes,
// in_use, allocated_count, free_count}.
val json_tree_nodes(const std::string& kind, const std::string& text) {
  json::tree_context context;
  const bool matched =
      json::build_tree(kind_named(json::tree_kinds, kind), text.c_str(), text.size(), context);
  std::vector<std::int32_t> nodes;
  if (matched) {
    append_nodes(nodes, *context.root(), text.c_str());
  }
  val result = val::object();
  result.set("matched", matched);
  result.set("nodes", int32_array(nodes));
  set_pool_figures(result, context);
  return result;
}

// The trace's wire format: an event crosses as one number per field, in this order (see
// peg/trace_event.hpp); `step` is the number of the step, whose names trace_format gives.
struct trace_field {
  const char* name;
  std::int32_t (*value)(const peg::trace_event&);
};
constexpr trace_field trace_fields[] = {
    {"step", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.step); }},
    {"leaf", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.leaf); }},
    {"reused", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.reused); }},
    {"rule", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.rule); }},
    {"begin", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.begin); }},
    {"end", [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.end); }},
    {"node", [](const peg::trace_event& e) { return e.node; }},
    {"parent", [](const peg::trace_event& e) { return e.parent; }},
    {"previous", [](const peg::trace_event& e) { return e.previous; }},
    {"child", [](const peg::trace_event& e) { return e.child; }},
    {"released_first",
     [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.released_first); }},
    {"released_count",
     [](const peg::trace_event& e) { return static_cast<std::int32_t>(e.released_count); }},
};
// A terminal event's `item` crosses as the index of its spelling in trace_build's `items`, and so
// does the name of a rule without a node.
constexpr const char* trace_item_field = "item";

// The names of the steps, at the index of each step's number.
struct trace_step_name {
  peg::trace_step step;
  const char* name;
};
constexpr trace_step_name trace_step_names[] = {
    {peg::trace_step::enter, "enter"},
    {peg::trace_step::match, "match"},
    {peg::trace_step::fail, "fail"},
    {peg::trace_step::acquire, "acquire"},
    {peg::trace_step::link, "link"},
    {peg::trace_step::keep, "keep"},
    {peg::trace_step::fold, "fold"},
    {peg::trace_step::rollback, "rollback"},
    {peg::trace_step::terminal_match, "terminal_match"},
    {peg::trace_step::terminal_fail, "terminal_fail"},
    {peg::trace_step::rule_enter, "rule_enter"},
    {peg::trace_step::rule_match, "rule_match"},
    {peg::trace_step::rule_fail, "rule_fail"},
    {peg::trace_step::splice, "splice"},
    {peg::trace_step::drop, "drop"},
};
// A step added to the runtime needs its name here.
static_assert(std::size(trace_step_names) == static_cast<std::size_t>(peg::trace_step::drop) + 1);
static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(trace_step_names); ++i) {
        if (static_cast<std::size_t>(trace_step_names[i].step) != i) {
          return false;
        }
      }
      return true;
    }(),
    "each step's name stands at its number");

// {fields, steps}: the names of an event's numbers in order, and of the steps by number.
val trace_format() {
  val fields = val::array();
  for (const trace_field& field : trace_fields) {
    fields.call<void>("push", std::string(field.name));
  }
  fields.call<void>("push", std::string(trace_item_field));
  val steps = val::array();
  for (const trace_step_name& step : trace_step_names) {
    steps.call<void>("push", std::string(step.name));
  }
  val format = val::object();
  format.set("fields", fields);
  format.set("steps", steps);
  return format;
}

// The recording of a trace as the player reads it: the numbers of trace_fields for each event
// and the index in `items` of its terminal's spelling or of its rule's name (-1 for neither),
// and the nodes of the rollbacks in the order they went onto the free list. It keeps the first
// `most_events` events and counts the rest, so that what a build costs the page is bounded
// whatever the text; as a trace_sink's object it holds no more than that while the build runs.
// A grammar loaded at run time gives its terminal events no spelling and its plain rules' events
// no name (peg::trace_event): the recording spells the terminals with the grammar's speller and
// names the rules by their ids in `plain_rule_names`, so that they cross as a compiled grammar's.
class trace_recording {
 public:
  explicit trace_recording(std::size_t most_events = std::numeric_limits<std::size_t>::max(),
                           peg::terminal_speller speller = {},
                           std::span<const engine::rule> plain_rule_names = {})
      : most_events_(most_events), speller_(speller), rules_(plain_rule_names) {}

  void record(const peg::build_trace& trace) {
    for (const peg::trace_event& event : trace.events()) {
      take(event, trace.released_nodes(event));
    }
  }

  void take(const peg::trace_event& event, std::span<const std::int32_t> released) {
    ++total_;
    if (recorded_ == most_events_) {
      return;
    }
    ++recorded_;
    for (const trace_field& field : trace_fields) {
      numbers_.push_back(field.value(event));
    }
    std::int32_t item = -1;
    std::string spelling;
    if (spelled(event, spelling)) {
      const auto known = std::find(spellings_.begin(), spellings_.end(), spelling);
      item = static_cast<std::int32_t>(known - spellings_.begin());
      if (known == spellings_.end()) {
        items_.call<void>("push", spelling);
        spellings_.push_back(std::move(spelling));
      }
    }
    numbers_.push_back(item);
    released_.insert(released_.end(), released.begin(), released.end());
  }

  // Writes the spelling of the event's terminal or the name of its plain rule into `spelling`;
  // false for an event that has neither.
  bool spelled(const peg::trace_event& event, std::string& spelling) const {
    if (event.item != nullptr) {
      event.item(spelling);
      return true;
    }
    if (event.name != nullptr) {
      spelling = event.name();
      return true;
    }
    switch (event.step) {
      case peg::trace_step::terminal_match:
      case peg::trace_step::terminal_fail:
        if (speller_.spell == nullptr) {
          return false;
        }
        speller_.spell(speller_.target, event.rule, spelling);
        return true;
      case peg::trace_step::rule_enter:
      case peg::trace_step::rule_match:
      case peg::trace_step::rule_fail:
        if (event.rule < 0 || static_cast<std::size_t>(event.rule) >= rules_.size()) {
          return false;
        }
        spelling = rules_[static_cast<std::size_t>(event.rule)].name;
        return true;
      default:
        return false;
    }
  }

  // {matched, events, released, items, total_events (the build's events, those not kept
  // included)}
  [[nodiscard]] val result(bool matched) const {
    val result = val::object();
    result.set("matched", matched);
    result.set("events", int32_array(numbers_));
    result.set("released", int32_array(released_));
    result.set("items", items_);
    result.set("total_events", static_cast<double>(total_));
    return result;
  }

 private:
  std::size_t most_events_;
  peg::terminal_speller speller_;
  std::span<const engine::rule> rules_;
  std::size_t recorded_ = 0;
  std::size_t total_ = 0;
  std::vector<std::int32_t> numbers_;
  std::vector<std::int32_t> released_;
  std::vector<std::string> spellings_;
  val items_ = val::array();
};

// The build of `text` recorded event by event, every terminal tested included, for the player:
// {matched, events, released, items}, as trace_recording gives them.
val trace_build(bool json_text, const std::string& kind, const std::string& text) {
  bool matched = false;
  trace_recording recording;
  peg::trace_filter every_terminal;
  every_terminal.terminals = true;
  if (json_text) {
    json::trace_context context;
    context.set_trace_filter(every_terminal);
    matched =
        json::build_tree(kind_named(json::tree_kinds, kind), text.c_str(), text.size(), context);
    recording.record(context.trace());
  } else {
    trace_context context;
    context.set_trace_filter(every_terminal);
    peg::cursor at = text.c_str();
    matched = expression_builder(kind).traced_expr(at, context);
    recording.record(context.trace());
  }
  return recording.result(matched);
}

// --- A grammar written as text, run by the engine -------------------------------------------
// Each function loads the grammar afresh (loading takes well under a millisecond): the page
// holds no grammar between calls. Every build runs under the tree context's step budget and
// depth limit, so that no grammar runs without end; the page calls them in its worker.

// The engine's tree of the kind called `kind`, a row of engine::tree_kinds.
engine::tree engine_tree(const std::string& kind) {
  for (const engine::tree_kind& row : engine::tree_kinds) {
    if (kind == row.name) {
      return row.built;
    }
  }
  PEG_FATAL_CHECK(false);
  return engine::tree::parse;
}

// The trees the engine builds of a grammar of the user's, from its table, in its order: the
// parse tree keeps every node; what the other folds depends on the grammar's marks.
val grammar_tree_kind_list() {
  val list = val::array();
  for (const engine::tree_kind& row : engine::tree_kinds) {
    list.call<void>("push", kind_row(row.name, row.title, row.built == engine::tree::parse, false));
  }
  return list;
}

// {loaded, diagnostics: [{offset (a byte of the grammar text), severity ('error' or 'warning'),
// message}], written (every diagnostic as peg_run writes it, with its line and caret), names
// (the rule names by id), inner (the ids of node rules), folding (the ids of the node rules whose
// shape is fold: their nodes of one child fold in the syntax tree), entry (the entry rule's
// name)}.
val grammar_load(const std::string& grammar_text) {
  const engine::load_result loaded = engine::load(grammar_text);
  val result = val::object();
  result.set("loaded", loaded.loaded.has_value());
  val diagnostics = val::array();
  for (const engine::diagnostic& found : loaded.diagnostics) {
    val row = val::object();
    row.set("offset", static_cast<std::int32_t>(found.offset));
    row.set("severity", found.level == engine::diagnostic::severity::error ? "error" : "warning");
    row.set("message", found.message);
    diagnostics.call<void>("push", row);
  }
  result.set("diagnostics", diagnostics);
  std::ostringstream written;
  engine::write_diagnostics(written, "grammar", grammar_text, loaded);
  result.set("written", bytes_of(written.str()));
  if (loaded.loaded) {
    val names = val::object();
    val inner = val::array();
    val folding = val::array();
    for (const engine::rule& rule : loaded.loaded->rules) {
      names.set(rule.id, rule.name);
      if (rule.kind == engine::rule_kind::node) {
        inner.call<void>("push", rule.id);
        if (rule.shape == engine::tree_shape::fold) {
          folding.call<void>("push", rule.id);
        }
      }
    }
    result.set("names", names);
    result.set("inner", inner);
    result.set("folding", folding);
    result.set("entry", loaded.loaded->entry().name);
  }
  return result;
}

// The tree of the kind ('parse' or 'syntax') that the grammar builds of `text`, as
// json_tree_nodes gives JSON's (every top-level node in turn), and for a rejected text the
// engine's report: {loaded, matched, roots, nodes, in_use, allocated_count, free_count, report}. A
// grammar that does not load gives {loaded: false}.
val grammar_tree(const std::string& grammar_text, const std::string& kind,
                 const std::string& text) {
  val result = val::object();
  const engine::load_result loaded = engine::load(grammar_text);
  result.set("loaded", loaded.loaded.has_value());
  if (!loaded.loaded) {
    return result;
  }
  const engine::grammar& g = *loaded.loaded;
  std::vector<std::int32_t> nodes;
  peg::compact_tree_context context;
  const bool matched = text.size() <= peg::compact_node::max_length &&
                       engine::build(g, engine_tree(kind), text, context);
  // A grammar whose entry rule builds nothing of its own may leave several top-level nodes, or
  // none: each is handed over in turn, and `roots` counts them.
  std::int32_t roots = 0;
  if (matched) {
    for (const peg::compact_node* node = context.root(); node != nullptr; node = node->next) {
      append_nodes(nodes, *node, text.c_str());
      ++roots;
    }
  } else {
    result.set("report", report_of(engine::report_error(g, text), "text", text));
  }
  result.set("matched", matched);
  result.set("roots", roots);
  result.set("nodes", int32_array(nodes));
  set_pool_figures(result, context);
  return result;
}

// The most events of a build of a grammar of the user's that the player is given: the first
// 2^18 (262,144) of them. The page keeps each event as an object of its own (some 250 bytes),
// for both trees, and a step back or a jump replays the build up to the event shown: at this
// many the two recordings take some 130 MB of the page's memory, and such a step a few hundred
// milliseconds. The build itself runs to its end under the step budget, its further events
// counted, not kept.
constexpr std::int32_t player_most_events = 1 << 18;

// The engine's build of `text` recorded for the player, as trace_build records a compiled
// grammar's, every terminal tested and every plain rule tried included, its first
// player_most_events events kept (and total_events counting them all); {loaded: false} for a
// grammar that does not load.
val grammar_trace(const std::string& grammar_text, const std::string& kind,
                  const std::string& text) {
  const engine::load_result loaded = engine::load(grammar_text);
  if (!loaded.loaded || text.size() > peg::compact_node::max_length) {
    val result = val::object();
    result.set("loaded", loaded.loaded.has_value());
    return result;
  }
  // Every terminal tested and every plain rule tried is an event, as in trace_build: the player
  // narrates each test and moves the cursor with it.
  const engine::grammar& g = *loaded.loaded;
  engine::trace_context context;
  peg::trace_filter everything;
  everything.terminals = true;
  everything.plain_rules = true;
  context.set_trace_filter(everything);
  trace_recording recording(player_most_events, engine::terminal_speller(g), g.rules);
  context.set_trace_sink(peg::trace_sink::to(recording));
  const bool matched = engine::build(g, engine_tree(kind), text, context);
  val result = recording.result(matched);
  result.set("loaded", true);
  return result;
}

// The grammar as a header of compile-time C++ (peg_run --emit-cpp), as bytes; empty when the
// grammar does not load.
val grammar_cpp(const std::string& grammar_text, const std::string& space) {
  const engine::load_result loaded = engine::load(grammar_text);
  std::ostringstream out;
  if (loaded.loaded) {
    engine::emit_cpp(out, *loaded.loaded, space);
  }
  return bytes_of(out.str());
}

// The tree of `text` as JSON, written by the runtime's writer (render/json_writer.hpp) with the
// grammar's rule names: bytes, empty when the text has no tree.
val tree_as_json(bool json_text, const std::string& kind, const std::string& text) {
  std::ostringstream out;
  if (json_text) {
    json::tree_context context;
    const bool matched =
        json::build_tree(kind_named(json::tree_kinds, kind), text.c_str(), text.size(), context);
    if (matched) {
      write_json(out, *context.root(), text.c_str(), std::begin(json::rule_names),
                 std::end(json::rule_names));
    }
  } else {
    peg::tree_context context;
    peg::cursor at = text.c_str();
    if (expression_builder(kind).expr(at, context)) {
      write_json(out, *context.root(), text.c_str(), page_rule_names.begin(),
                 page_rule_names.end());
    }
  }
  return bytes_of(out.str());
}

// The page's own timing: builds the tree of `text` `times` times, each in a new context, with
// the builder that timed_builders names (a kind of tree, or the recognizer alone), for JavaScript
// to time with performance.now(). Returns the nodes in use after the last build (0 for the
// recognizer), so that no build can be left out.
std::int32_t repeat_build(bool json_text, const std::string& builder, const std::string& text,
                          int times) {
  std::int32_t in_use = 0;
  if (builder == "recognizer") {
    for (int i = 0; i < times; ++i) {
      in_use += json_text ? static_cast<std::int32_t>(json::recognize(text.c_str(), text.size()))
                          : static_cast<std::int32_t>(accepts(text));
    }
    return in_use;
  }
  if (json_text) {
    const peg::tree_kind& kind = kind_named(json::tree_kinds, builder);
    for (int i = 0; i < times; ++i) {
      json::tree_context context;
      json::build_tree(kind, text.c_str(), text.size(), context);
      in_use = context.allocated_count() - context.free_count();
    }
  } else {
    const tree_builder& build = expression_builder(builder);
    for (int i = 0; i < times; ++i) {
      peg::tree_context context;
      peg::cursor at = text.c_str();
      build.expr(at, context);
      in_use = context.allocated_count() - context.free_count();
    }
  }
  return in_use;
}

}  // namespace

}  // namespace peg_trees

EMSCRIPTEN_BINDINGS(peg_trees) {
  using namespace peg_trees;
  emscripten::constant("max_line_length", max_line_length);
  emscripten::constant("operator_id", operator_id);
  emscripten::function("console_start", &console_start);
  emscripten::function("console_line", &console_line);
  emscripten::function("accepts", &accepts);
  emscripten::function("validate", &validate);
  emscripten::function("tree_text", &tree_text);
  emscripten::function("tree_nodes", &tree_nodes);
  emscripten::function("rule_names", &rule_names);
  emscripten::function("rule_ids", &rule_ids);
  emscripten::function("tree_kinds", &tree_kind_list);
  emscripten::function("json_tree_kinds", &json_tree_kind_list);
  emscripten::function("grammar_tree_kinds", &grammar_tree_kind_list);
  emscripten::function("timed_builders", &timed_builder_list);
  emscripten::constant("json_max_bytes", json_max_bytes);
  emscripten::constant("json_max_nesting", json::max_nesting);
  emscripten::constant("player_most_events", player_most_events);
  emscripten::function("json_rule_names", &json_rule_names);
  emscripten::function("json_inner_ids", &json_inner_ids);
  emscripten::function("json_check", &json_check);
  emscripten::function("json_tree_nodes", &json_tree_nodes);
  emscripten::function("repeat_build", &repeat_build);
  emscripten::function("trace_build", &trace_build);
  emscripten::function("trace_format", &trace_format);
  emscripten::function("tree_as_json", &tree_as_json);
  emscripten::function("expression_report", &expression_report);
  emscripten::function("benchmark", &benchmark);
  emscripten::function("grammar_load", &grammar_load);
  emscripten::function("grammar_tree", &grammar_tree);
  emscripten::function("grammar_trace", &grammar_trace);
  emscripten::function("grammar_cpp", &grammar_cpp);
}
