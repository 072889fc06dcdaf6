#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "peg/trace.hpp"
#include "peg/trace_event.hpp"

namespace peg_trees {

// Thrown by streamed_trace when its stream fails, to end the build there.
struct output_failed {};

// A trace sink's object (peg::trace_sink::to): each event is written to the stream by
// peg::trace_writer as the build makes it, and a failed write ends the build with output_failed
// rather than letting it run on with nowhere to write. `names` outlives the sink.
template <class Names>
class streamed_trace {
 public:
  streamed_trace(std::ostream& out, const Names& names, peg::terminal_speller speller = {})
      : out_(out), writer_(out, names, speller) {}

  void take(const peg::trace_event& event, std::span<const std::int32_t> released) {
    writer_.take(event, released);
    if (!out_) {
      throw output_failed{};
    }
  }

 private:
  std::ostream& out_;
  peg::trace_writer<Names> writer_;
};

}  // namespace peg_trees
