#pragma once

#include <concepts>
#include <utility>

#include "peg/detail/trace_recorder.hpp"
#include "peg/detail/traced_rules.hpp"
#include "peg/trace_context_fwd.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// A tree context that records a build as events (peg/trace_event.hpp describes them): the build
// policies' node rules and leaf rules, the combinators' attempts that roll back what they linked,
// the look-aheads and peg::parse see the context's type and record what they do. Every other
// context is untouched by that, down to the last instruction. `Base` is the context the grammar
// needs otherwise, peg::tree_context, peg::compact_tree_context or one derived from either.
//
// A trace context serves one build: the nodes of its pool must all have been made while it
// recorded. A build ended by an exception leaves the trace short of the rollbacks it caused.
// The trace's storage counts towards the context's memory limit (tree_context::set_memory_limit).
template <class Base>
class trace_context : public Base, public detail::trace_recorder {
  static_assert(tree_building<Base>, "a trace records a tree context's build");

 public:
  using observer = detail::trace_observer;

  template <class... Arguments>
  requires std::constructible_from<Base, Arguments...>
  explicit trace_context(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...) {
    basic_tree_context<node_type_of<Base>>& tree = *this;
    set_trace_budget(&detail::tree_access::pool(tree).budget());
  }
};

}  // namespace peg
