// The code in the guide is compiled code: every block of it names, in a comment line before it,
// the source file it is taken from, and must be a run of whole consecutive lines of that file.
//
//   <!-- snippet: examples/json/include/json/json_grammar.hpp -->
//   ```cpp
//   ...
//   ```
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string source_dir = PEG_TREES_SOURCE_DIR;
const std::string guide = "docs/writing-a-grammar.md";

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(source_dir + "/" + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

struct snippet {
  std::string source;
  int guide_line;  // of the opening fence
  std::vector<std::string> lines;
};

// The marked code blocks of the guide, in order. A marker not followed by a code block gives an
// empty snippet, which no test accepts.
std::vector<snippet> snippets_of(const std::vector<std::string>& guide_lines) {
  const std::string marker = "<!-- snippet: ";
  std::vector<snippet> found;
  for (std::size_t i = 0; i < guide_lines.size(); ++i) {
    const std::string& line = guide_lines[i];
    if (line.rfind(marker, 0) != 0 || line.size() < marker.size() + 4 ||
        line.compare(line.size() - 4, 4, " -->") != 0) {
      continue;
    }
    snippet s{
        line.substr(marker.size(), line.size() - marker.size() - 4), static_cast<int>(i + 2), {}};
    if (i + 1 < guide_lines.size() && guide_lines[i + 1] == "```cpp") {
      for (std::size_t j = i + 2; j < guide_lines.size() && guide_lines[j] != "```"; ++j) {
        s.lines.push_back(guide_lines[j]);
      }
    }
    found.push_back(s);
  }
  return found;
}

bool is_excerpt(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return !part.empty() &&
         std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

TEST(guide_snippets, every_block_is_an_excerpt_of_the_file_it_names) {
  const std::vector<snippet> snippets = snippets_of(lines_of(guide));
  ASSERT_FALSE(snippets.empty()) << guide << " has no marked code block";
  for (const snippet& s : snippets) {
    SCOPED_TRACE(guide + ":" + std::to_string(s.guide_line) + " from " + s.source);
    const std::vector<std::string> source = lines_of(s.source);
    ASSERT_FALSE(source.empty()) << "cannot read " << s.source;
    EXPECT_TRUE(is_excerpt(s.lines, source));
  }
}

// The checker itself, on a guide and a source of its own.
TEST(guide_snippets, an_edited_or_missing_block_is_no_excerpt) {
  const std::vector<std::string> source = {"int a;", "int b;", "int c;"};
  const std::vector<std::string> text = {
      "<!-- snippet: x.cpp -->", "```cpp",       "int b;", "int c;", "```",
      "<!-- snippet: x.cpp -->", "```cpp",       "int a;", "int c;", "```",
      "<!-- snippet: x.cpp -->", "no code block"};
  const std::vector<snippet> found = snippets_of(text);
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].source, "x.cpp");
  EXPECT_TRUE(is_excerpt(found[0].lines, source));
  EXPECT_FALSE(is_excerpt(found[1].lines, source));
  EXPECT_FALSE(is_excerpt(found[2].lines, source));
}

}  // namespace
