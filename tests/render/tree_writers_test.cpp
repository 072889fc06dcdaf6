// write_dot and write_json, checked against independent readers: RapidJSON parses what
// write_json writes and what graphviz's dot makes of write_dot's graph (its JSON output lists
// every label's lines as drawn), so a mistake in escaping shows as a parse error or as a label
// that graphviz draws differently from the text.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "render/dot_writer.hpp"
#include "render/json_writer.hpp"

namespace {

constexpr peg::rule_id root_id = 1;
constexpr peg::rule_id leaf_id = 2;
constexpr peg::rule_id inner_id = 3;
constexpr peg::rule_id nameless_id = 9;

constexpr peg_trees::rule_name_entry names[] = {
    {root_id, "root"}, {leaf_id, "leaf"}, {inner_id, "in\"ner"}, {leaf_id, "not this one"}};

rapidjson::Document parse_json(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
      text.c_str(), text.size());
  EXPECT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError())
                                         << " at byte " << document.GetErrorOffset() << " of\n"
                                         << text;
  return document;
}

std::string json_of(const peg::tree_node& root, const char* text) {
  std::ostringstream out;
  peg_trees::write_json(out, root, text, std::begin(names), std::end(names));
  return out.str();
}

std::string dot_of(const peg::tree_node& root) {
  std::ostringstream out;
  peg_trees::write_dot(out, root, std::begin(names), std::end(names));
  return out.str();
}

// What graphviz makes of a graph: for each node in graphviz's order, its name and the lines of
// its label as drawn; and each edge as the names of its ends.
struct drawn_graph {
  std::vector<std::string> nodes;
  std::vector<std::vector<std::string>> labels;
  std::vector<std::pair<std::string, std::string>> edges;
};

drawn_graph draw(const std::string& dot) {
  // Named after the test, for ctest runs the tests of this file in parallel processes.
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = testing::TempDir() + test.test_suite_name() + "." + test.name();
  std::replace(stem.begin() + static_cast<std::ptrdiff_t>(testing::TempDir().size()), stem.end(),
               '/', '_');
  std::ofstream(stem + ".dot", std::ios::binary) << dot;
  const std::string command =
      std::string(DOT_PROGRAM) + " -Tjson '" + stem + ".dot' > '" + stem + ".json'";
  drawn_graph graph;
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << "dot rejected the graph:\n" << dot;
  std::ifstream in(stem + ".json", std::ios::binary);
  const std::string output{std::istreambuf_iterator<char>(in), {}};
  const rapidjson::Document document = parse_json(output);
  if (document.HasParseError() || !document.HasMember("objects")) {
    ADD_FAILURE() << "no nodes in dot's output:\n" << output;
    return graph;
  }
  for (const auto& object : document["objects"].GetArray()) {
    graph.nodes.emplace_back(object["name"].GetString());
    std::vector<std::string>& lines = graph.labels.emplace_back();
    for (const auto& operation : object["_ldraw_"].GetArray()) {
      if (std::string(operation["op"].GetString()) == "T") {
        lines.emplace_back(operation["text"].GetString(), operation["text"].GetStringLength());
      }
    }
  }
  if (document.HasMember("edges")) {
    for (const auto& edge : document["edges"].GetArray()) {
      graph.edges.emplace_back(graph.nodes.at(edge["tail"].GetUint()),
                               graph.nodes.at(edge["head"].GetUint()));
    }
  }
  return graph;
}

// root<leaf 'ab' in"ner<leaf 'c' nameless 'd'> in"ner<>> over "  ab cd" (the tree starts at
// byte 2): names from the table, the first entry for an id, none for an id without one; an inner
// node without children is written as a leaf.
class tree_writers_test : public testing::Test {
 protected:
  const char* text = "  ab cd";
  peg::tree_node root{root_id, text + 2, text + 7};
  peg::tree_node ab{leaf_id, text + 2, text + 4};
  peg::tree_node inner{inner_id, text + 5, text + 7};
  peg::tree_node c{leaf_id, text + 5, text + 6};
  peg::tree_node d{nameless_id, text + 6, text + 7};
  peg::tree_node empty{inner_id, text + 7, text + 7};

  void SetUp() override {
    root.child = &ab;
    ab.next = &inner;
    inner.next = &empty;
    inner.child = &c;
    c.next = &d;
  }
};

TEST_F(tree_writers_test, json_has_every_node_with_its_name_span_and_leaf_text) {
  const std::string written = json_of(root, text);
  ASSERT_EQ(written.back(), '\n');
  const rapidjson::Document expected = parse_json(R"([
    {"id": 1, "rule": "root", "begin": 2, "end": 7, "children": 3},
    {"id": 2, "rule": "leaf", "begin": 2, "end": 4, "text": "ab"},
    [{"id": 3, "rule": "in\"ner", "begin": 5, "end": 7, "children": 2},
      {"id": 2, "rule": "leaf", "begin": 5, "end": 6, "text": "c"},
      {"id": 9, "rule": null, "begin": 6, "end": 7, "text": "d"}],
    {"id": 3, "rule": "in\"ner", "begin": 7, "end": 7, "text": ""}])");
  EXPECT_TRUE(parse_json(written) == expected) << written;
}

TEST_F(tree_writers_test, json_of_a_subtree_leaves_out_its_siblings) {
  const rapidjson::Document expected =
      parse_json(R"({"id": 2, "rule": "leaf", "begin": 2, "end": 4, "text": "ab"})");
  EXPECT_TRUE(parse_json(json_of(ab, text)) == expected);
}

TEST_F(tree_writers_test, dot_has_a_box_per_node_and_an_edge_per_child) {
  const drawn_graph graph = draw(dot_of(root));
  using lines = std::vector<std::string>;
  EXPECT_EQ(graph.nodes, (lines{"n0", "n1", "n2", "n3", "n4", "n5"}));
  EXPECT_EQ(
      graph.labels,
      (std::vector<lines>{
          {"root"}, {"leaf", "'ab'"}, {"in\"ner"}, {"leaf", "'c'"}, {"'d'"}, {"in\"ner", "''"}}));
  using edge = std::pair<std::string, std::string>;
  EXPECT_EQ(
      graph.edges,
      (std::vector<edge>{{"n0", "n1"}, {"n0", "n2"}, {"n0", "n5"}, {"n2", "n3"}, {"n2", "n4"}}));
}

// A chain far deeper than any call stack would take, nested one level per node.
TEST(tree_writers, write_trees_of_any_depth) {
  constexpr std::size_t depth = 200000;
  const char* const text = "x";
  std::deque<peg::tree_node> chain;
  for (std::size_t i = 0; i < depth; ++i) {
    chain.emplace_back(i + 1 == depth ? leaf_id : inner_id, text, text + 1);
    if (i > 0) {
      chain[i - 1].child = &chain[i];
    }
  }
  const rapidjson::Document document = parse_json(json_of(chain[0], text));
  std::size_t levels = 1;
  const rapidjson::Value* node = &document;
  while (node->IsArray()) {
    ASSERT_EQ(node->Size(), 2U);
    ASSERT_EQ((*node)[0]["children"].GetUint(), 1U);
    node = &(*node)[1];
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_STREQ((*node)["text"].GetString(), "x");

  std::ostringstream dot;
  peg_trees::write_dot(dot, chain[0], std::begin(names), std::end(names));
  const std::string graph = dot.str();
  EXPECT_TRUE(graph.ends_with("  n199998 -> n199999;\n  n199999 [label=\"leaf\\n'x'\"];\n}\n"));
}

// A leaf's bytes, what a JSON reader reads from write_json's "text", and the label lines that
// graphviz draws for it (rule name first). Expected texts are derived by hand: JSON's escapes,
// Unicode's maximal subparts of ill-formed UTF-8 (as in its table 3-8), and the Unicode control
// pictures.
struct leaf_case {
  const char* name;
  std::string bytes;
  std::string json_text;
  std::vector<std::string> label;
};

void PrintTo(const leaf_case& c, std::ostream* out) {
  *out << c.name;
}

class leaf_text_test : public testing::TestWithParam<leaf_case> {};

TEST_P(leaf_text_test, json_reads_back_and_dot_draws_the_text) {
  const leaf_case& c = GetParam();
  const std::string text = "<" + c.bytes;
  peg::tree_node leaf{leaf_id, text.data() + 1, text.data() + text.size()};
  const std::string written = json_of(leaf, text.data());
  const rapidjson::Document document = parse_json(written);
  ASSERT_TRUE(document.IsObject()) << written;
  EXPECT_EQ(std::string(document["text"].GetString(), document["text"].GetStringLength()),
            c.json_text)
      << written;
  EXPECT_EQ(document["begin"].GetInt(), 1);
  EXPECT_EQ(document["end"].GetUint64(), text.size());

  const drawn_graph graph = draw(dot_of(leaf));
  ASSERT_EQ(graph.labels.size(), 1U);
  EXPECT_EQ(graph.labels[0], c.label);
}

INSTANTIATE_TEST_SUITE_P(
    table, leaf_text_test,
    testing::Values(
        leaf_case{"empty", "", "", {"leaf", "''"}},
        leaf_case{"quotes", R"(say "hi" 'x')", R"(say "hi" 'x')", {"leaf", R"('say "hi" 'x'')"}},
        leaf_case{"backslashes", R"(a\b\n\\"\)", R"(a\b\n\\"\)", {"leaf", R"('a\b\n\\"\')"}},
        leaf_case{"line_feeds", "a\nb\nc", "a\nb\nc", {"leaf", "'a", "b", "c'"}},
        leaf_case{
            "markup", "<b>&amp;&#65;</b>", "<b>&amp;&#65;</b>", {"leaf", "'<b>&amp;&#65;</b>'"}},
        leaf_case{"utf8",
                  "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
                  "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
                  {"leaf", "'gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80'"}},
        // Tab, carriage return, 0x01, 0x1F and DEL: JSON escapes the first four (DEL needs none);
        // graphviz gets their control pictures U+2409, U+240D, U+2401, U+241F, U+2421.
        leaf_case{"controls",
                  "\t\r\x01\x1F\x7F",
                  "\t\r\x01\x1F\x7F",
                  {"leaf", "'\xE2\x90\x89\xE2\x90\x8D\xE2\x90\x81\xE2\x90\x9F\xE2\x90\xA1'"}},
        // A four-byte sequence cut after three bytes is one maximal subpart: one U+FFFD.
        leaf_case{"cut_sequence",
                  "\xF0\x9F\x98"
                  "A",
                  "\xEF\xBF\xBD"
                  "A",
                  {"leaf",
                   "'\xEF\xBF\xBD"
                   "A'"}},
        // C0 can start nothing, so C0 and the continuation byte AF are one U+FFFD each; an
        // encoded surrogate ED A0 80 is three, for ED allows only 80 to 9F next.
        leaf_case{"overlong_and_surrogate",
                  "\xC0\xAF|\xED\xA0\x80",
                  "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                  {"leaf", "'\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD'"}},
        // Above U+10FFFF (F4 90), F5 and FF; and a sequence cut by the end of the text.
        leaf_case{"out_of_range_and_cut_at_end",
                  "\xF4\x90\x80\x80\xF5\xFF\xE2\x82",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                  "\xEF\xBF\xBD",
                  {"leaf",
                   "'\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                   "\xEF\xBF\xBD'"}},
        leaf_case{"nul",
                  std::string("a\0b", 3),
                  std::string("a\0b", 3),
                  {"leaf",
                   "'a\xE2\x90\x80"
                   "b'"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
