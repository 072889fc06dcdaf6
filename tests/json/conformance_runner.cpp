// Runs the JSONTestSuite cases that export_suite.mjs wrote to a folder through the recognizer and
// both tree builders: every y_ case must be accepted and every n_ case rejected, by all three
// alike; the i_ results (either is allowed) and the excluded cases are listed.
//
//   json_conformance CASES_DIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace {

namespace json = peg_trees::json;

// Binary mode keeps line ends and other bytes as they are on disk, which matters for cases that
// test single bytes. A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct verdicts {
  bool recognized;
  bool syntax_tree;
  bool parse_tree;
};

// The length is passed with the pointer, so a zero byte inside a case does not cut it short. Each
// builder has its own context, and the first is gone before the second is made, so neither starts
// on the other's tree.
verdicts run(const std::string& text) {
  verdicts result{};
  result.recognized = json::recognize(text.c_str(), text.size());
  {
    json::tree_context context;
    result.syntax_tree = json::build_syntax_tree(text.c_str(), text.size(), context);
  }
  json::tree_context context;
  result.parse_tree = json::build_parse_tree(text.c_str(), text.size(), context);
  return result;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a case fails or when there are no y_ or no n_ cases to count,
// and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: json_conformance CASES_DIR\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::vector<std::filesystem::path> cases;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Takes names such as y_ or n_ plus at least one more character. This passes over
    // excluded.tsv, which lies in the same folder, and makes name[0] valid in the switch below.
    if (name.size() > 2 && name[1] == '_') {
      cases.push_back(entry.path());
    }
  }
  // A directory is listed in no specified order; sorting gives the same report on every run.
  std::sort(cases.begin(), cases.end());

  int failures = 0;
  int accepted_y = 0;
  int total_y = 0;
  int rejected_n = 0;
  int total_n = 0;
  std::ostringstream implementation_defined;
  int accepted_i = 0;
  int total_i = 0;
  for (const auto& path : cases) {
    const std::string name = path.filename().string();
    const verdicts v = run(read_file(path));
    // A disagreement is one failure whatever the first letter, i_ cases included. The case is then
    // left out of the totals, so those count only cases with a single verdict.
    if (v.syntax_tree != v.recognized || v.parse_tree != v.recognized) {
      std::cout << "DISAGREE " << name << ": recognizer " << v.recognized << ", syntax tree "
                << v.syntax_tree << ", parse tree " << v.parse_tree << '\n';
      ++failures;
      continue;
    }
    switch (name[0]) {
      case 'y':
        ++total_y;
        if (v.recognized) {
          ++accepted_y;
        } else {
          std::cout << "FAIL " << name << ": rejected, must be accepted\n";
          ++failures;
        }
        break;
      case 'n':
        ++total_n;
        if (!v.recognized) {
          ++rejected_n;
        } else {
          std::cout << "FAIL " << name << ": accepted, must be rejected\n";
          ++failures;
        }
        break;
      default:
        ++total_i;
        accepted_i += v.recognized ? 1 : 0;
        // Held back until the loop is over, because the line with the i_ counts is printed above
        // this list.
        implementation_defined << "  " << (v.recognized ? "accepted " : "rejected ") << name
                               << '\n';
        break;
    }
  }

  std::istringstream excluded(read_file(folder / "excluded.tsv"));
  std::vector<std::string> exclusions;
  for (std::string line; std::getline(excluded, line);) {
    exclusions.push_back(line);
  }

  std::cout << "i_ cases (either result allowed): " << accepted_i << " accepted, "
            << total_i - accepted_i << " rejected\n"
            << implementation_defined.str() << exclusions.size()
            << " cases excluded, their bytes not carried exactly by the package:\n";
  for (const std::string& line : exclusions) {
    // The line is split at its first tab, with the case's name before it; further tabs stay in the
    // second part.
    std::cout << "  " << line.substr(0, line.find('\t')) << ": " << line.substr(line.find('\t') + 1)
              << '\n';
  }
  std::cout << "y_ cases accepted: " << accepted_y << " of " << total_y << '\n'
            << "n_ cases rejected: " << rejected_n << " of " << total_n << '\n';
  // With an empty or wrong folder no case could fail, and the run would otherwise pass without
  // having tested anything.
  if (total_y == 0 || total_n == 0) {
    std::cout << "no cases found in " << folder << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
