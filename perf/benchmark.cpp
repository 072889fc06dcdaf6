/*
 * Times tree building and plain recognition on one text of repeated expressions. The buffer is
 * filled once, then each row of tree_kinds gets a timed build and the recognizer a timed pass over
 * the same characters. A cpu_timer prints its report when destroyed, so both timing functions set
 * its label before their scope ends.
 */
#include "perf/benchmark.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

#include "grammar/recognizer.hpp"
#include "grammar/tree_kinds.hpp"
#include "peg/tree_context.hpp"
#include "perf/cpu_timer.hpp"

namespace peg_trees {

std::size_t fill_benchmark_buffer(std::span<char> buffer, std::string_view expression) {
  std::fill(buffer.begin(), buffer.end(), '\0');
  const std::size_t stride = expression.size() + 1;
  // Each copy takes one more character for its blank: a buffer of 10 and an expression of 4 give
  // stride 5 and 2 copies.
  const std::size_t copies = buffer.size() / stride;
  for (std::size_t i = 0; i < copies; ++i) {
    char* const copy = buffer.data() + i * stride;
    std::copy(expression.begin(), expression.end(), copy);
    copy[expression.size()] = ' ';
  }
  // When the copies fill the buffer exactly, this replaces the last blank, so the text still ends
  // in the NUL that matchers stop at.
  buffer.back() = '\0';
  return copies;
}

// The command gets its own copy of the stored expression, as the command loop hands it over.
void run_benchmark(std::string expression) {  // NOLINT(performance-unnecessary-value-param)
  benchmark_buffer buffer;
  fill_benchmark_buffer(buffer, expression);
  std::cout << ">> parse a 100000 char buffer filled with  " << expression << std::endl;
  for (const peg::tree_kind& kind : tree_kinds) {
    const std::string label = std::string(kind.title) + " tree";
    time_tree_build(kind, buffer.data(), label, label + " building error");
  }
  time_recognizer(buffer.data(), "Expression recognizer", "Recognizing error");
}

void time_tree_build(const peg::tree_kind& kind, const char* text, std::string success_label,
                     std::string failure_label) {
  // The context outlives the timer, so releasing the tree is not measured.
  peg::tree_context context;
  peg::cursor at = text;
  cpu_timer timer;
  if (builder_of(kind).list(at, context)) {
    std::string label = std::move(success_label);
    label += " with ";
    label += std::to_string(context.allocated_count());
    label += " nodes built";
    timer.set_label(std::move(label));
  } else {
    timer.set_label(std::move(failure_label));
  }
}

void time_recognizer(const char* text, std::string success_label, std::string failure_label) {
  peg::cursor at = text;
  peg::no_tree context;
  cpu_timer timer;
  if (recognize_expression_ws(at, context)) {
    // The first call alone picks the label; later ones go on from where the cursor stopped until
    // one fails.
    while (recognize_expression_ws(at, context)) {
    }
    timer.set_label(std::move(success_label));
  } else {
    timer.set_label(std::move(failure_label));
  }
}

}  // namespace peg_trees
