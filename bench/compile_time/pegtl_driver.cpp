// expression_driver.cpp written with PEGTL, as the figure to compare it with: the same grammar
// (as bench/pegtl_reference.cpp writes it), its recognizer, both trees (fold_one for the syntax
// tree), each also traced by PEGTL's tracer, and an error report from a control that notes the
// furthest position where a terminal failed and the terminals that failed there.
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/parse_tree.hpp>
#include <tao/pegtl/contrib/state_control.hpp>
#include <tao/pegtl/contrib/trace.hpp>
#include <vector>

namespace {

namespace pegtl = tao::pegtl;

struct expr;
struct int_ : pegtl::plus<pegtl::digit> {};
struct atom : pegtl::sor<int_, pegtl::seq<pegtl::one<'('>, expr, pegtl::one<')'>>> {};
struct mul : pegtl::one<'*'> {};
struct add : pegtl::one<'+', '-'> {};
struct mexpr : pegtl::seq<atom, pegtl::star<mul, atom>> {};
struct expr : pegtl::seq<mexpr, pegtl::star<add, mexpr>> {};
struct spacing : pegtl::star<pegtl::one<' ', '\r', '\n'>> {};
struct whole_text : pegtl::seq<expr, spacing, pegtl::eof> {};

template <class Rule>
using parse_tree_selector = pegtl::parse_tree::selector<
    Rule, pegtl::parse_tree::store_content::on<expr, mexpr, atom, int_, mul, add>>;

template <class Rule>
using syntax_tree_selector =
    pegtl::parse_tree::selector<Rule, pegtl::parse_tree::store_content::on<int_, mul, add>,
                                pegtl::parse_tree::fold_one::on<expr, mexpr, atom>>;

// The furthest position at which a terminal failed, and the terminals that failed there.
struct furthest_failure {
  std::size_t offset = 0;
  std::vector<std::string_view> expected;
};

template <class Rule>
struct error_control : pegtl::normal<Rule> {
  template <class Input, class... States>
  static void failure(const Input& in, furthest_failure& failure, States&&... /*states*/) {
    if constexpr (Rule::subs_t::size == 0) {
      const auto offset = static_cast<std::size_t>(in.current() - in.begin());
      if (offset > failure.offset) {
        failure.offset = offset;
        failure.expected.clear();
      }
      if (offset == failure.offset) {
        failure.expected.push_back(pegtl::demangle<Rule>());
      }
    }
  }
};

using input = pegtl::memory_input<pegtl::tracking_mode::lazy>;

bool recognize(std::string_view text) {
  input in(text.data(), text.size(), "text");
  return pegtl::parse<whole_text>(in);
}

template <template <class> class Selector>
bool build(std::string_view text) {
  input in(text.data(), text.size(), "text");
  return pegtl::parse_tree::parse<whole_text, Selector>(in) != nullptr;
}

template <template <class> class Selector>
bool traced_build(std::string_view text) {
  input in(text.data(), text.size(), "text");
  pegtl::tracer<pegtl::standard_tracer_traits> tracer(in);
  return pegtl::parse_tree::parse<whole_text, Selector, pegtl::nothing,
                                  pegtl::state_control<pegtl::normal>::type>(in, tracer) != nullptr;
}

std::string report(std::string_view text) {
  input in(text.data(), text.size(), "text");
  furthest_failure failure;
  if (pegtl::parse<whole_text, pegtl::nothing, error_control>(in, failure)) {
    return "accepted";
  }
  std::string message = "expected ";
  for (std::size_t i = 0; i < failure.expected.size(); ++i) {
    message += i > 0 ? " or " : "";
    message += failure.expected[i];
  }
  return std::to_string(failure.offset) + ' ' + message;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view text = argc > 1 ? argv[1] : "2*(3+5)";
  std::cout << recognize(text) << build<parse_tree_selector>(text)
            << build<syntax_tree_selector>(text) << traced_build<parse_tree_selector>(text)
            << traced_build<syntax_tree_selector>(text) << '\n'
            << report(text) << '\n';
  return 0;
}
