// json_parse_runs: parses a JSON file several times in one fresh process, as a program that
// reads texts one after another does, with glibc's allocator at its defaults, and prints each
// parse's time and page faults: the first parse pays for the memory the process has not touched
// yet, the later ones show what a program as shipped pays per text.
//
//   json_parse_runs [--syntax-tree | --parse-tree | --recognizer | --rapidjson | --simdjson]
//                   FILE [PARSES]
//
// Our syntax tree is the default; each tree is built and released within the timed part.
// simdjson's DOM parser is made within the first parse, as a program that parses once makes it;
// its padded copy of the text is made before, as reading the file is for every reader.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "rows.hpp"

#if PEG_TREES_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif
#if PEG_TREES_HAVE_SIMDJSON
#include <memory>

#include <simdjson.h>
#endif

namespace {

namespace json = peg_trees::json;

enum class reader { syntax_tree, parse_tree, recognizer, rapidjson, simdjson };

#if PEG_TREES_HAVE_SIMDJSON
struct simdjson_state {
  simdjson::padded_string padded;
  std::unique_ptr<simdjson::dom::parser> parser;
};

simdjson_state& simdjson_reader() {
  static simdjson_state state;
  return state;
}
#endif

bool parse_once(reader kind, const std::string& text) {
  switch (kind) {
    case reader::syntax_tree: {
      json::tree_context context;
      return json::build_syntax_tree(text.c_str(), text.size(), context);
    }
    case reader::parse_tree: {
      json::tree_context context;
      return json::build_parse_tree(text.c_str(), text.size(), context);
    }
    case reader::recognizer:
      return json::recognize(text.c_str(), text.size());
    case reader::rapidjson:
#if PEG_TREES_HAVE_RAPIDJSON
    {
      rapidjson::Document dom;
      dom.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
      return !dom.HasParseError();
    }
#else
      return false;
#endif
    case reader::simdjson:
#if PEG_TREES_HAVE_SIMDJSON
    {
      simdjson_state& state = simdjson_reader();
      if (!state.parser) {
        state.parser = std::make_unique<simdjson::dom::parser>();
      }
      return state.parser->parse(state.padded).error() == simdjson::SUCCESS;
    }
#else
      return false;
#endif
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  reader kind = reader::syntax_tree;
  int first_operand = 1;
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
    const std::string_view option = argv[1];
    if (option == "--syntax-tree") {
      kind = reader::syntax_tree;
    } else if (option == "--parse-tree") {
      kind = reader::parse_tree;
    } else if (option == "--recognizer") {
      kind = reader::recognizer;
    } else if (option == "--rapidjson" && PEG_TREES_HAVE_RAPIDJSON) {
      kind = reader::rapidjson;
    } else if (option == "--simdjson" && PEG_TREES_HAVE_SIMDJSON) {
      kind = reader::simdjson;
    } else {
      std::fprintf(stderr, "json_parse_runs: unknown option %s\n", argv[1]);
      return 2;
    }
    first_operand = 2;
  }
  if (argc - first_operand < 1 || argc - first_operand > 2) {
    std::fprintf(
        stderr,
        "usage: json_parse_runs [--syntax-tree | --parse-tree | --recognizer | --rapidjson |\n"
        "                       --simdjson] FILE [PARSES]\n");
    return 2;
  }
  std::ifstream file(argv[first_operand], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "json_parse_runs: cannot read %s\n", argv[first_operand]);
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int parses = argc - first_operand == 2 ? std::atoi(argv[first_operand + 1]) : 5;
#if PEG_TREES_HAVE_SIMDJSON
  if (kind == reader::simdjson) {
    simdjson_reader().padded = simdjson::padded_string(text);
  }
#endif
  for (int parse = 1; parse <= parses; ++parse) {
    const std::int64_t faults_before = peg_trees::bench::page_faults();
    const auto start = std::chrono::steady_clock::now();
    const bool valid = parse_once(kind, text);
    const auto stop = std::chrono::steady_clock::now();
    const std::int64_t faults = peg_trees::bench::page_faults() - faults_before;
    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::printf("parse %d: %s, %.1f us, %.0f MB/s, %lld page faults\n", parse,
                valid ? "valid" : "invalid", seconds * 1e6,
                static_cast<double>(text.size()) / seconds / 1e6, static_cast<long long>(faults));
    if (!valid) {
      return 1;
    }
  }
  return 0;
}
