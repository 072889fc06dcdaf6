// First parses in fresh processes: each pass starts json_parse_runs on a file of the document
// and takes the time of its one parse, as that program measures it (the parse alone, not the
// process's start or the reading of the file). So every pass pays what a program that reads one
// text pays: memory the process has never touched, the allocator's first growth, cold caches.
// Rows "json/<document>/<reader>/first_parse" for our recognizer and syntax tree, RapidJSON's
// DOM and simdjson's DOM validation (skipped where json_parse_runs was built without them). The
// environment variable PEG_TREES_JSON_PARSE_RUNS names another json_parse_runs to run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "json_corpus.hpp"
#include "rows.hpp"

extern char** environ;

namespace {

using peg_trees::bench::json_corpus;
using peg_trees::bench::json_corpus_entry;
using peg_trees::bench::row_name;

// The documents as files, written once, removed at exit.
class document_files {
 public:
  document_files() {
    const char* const directory = std::getenv("TMPDIR");
    const std::string stem = std::string(directory != nullptr ? directory : "/tmp") +
                             "/peg_trees_first_parse_" + std::to_string(getpid()) + "_";
    for (const json_corpus_entry& entry : json_corpus()) {
      paths_.push_back(stem + entry.name + ".json");
      std::ofstream(paths_.back(), std::ios::binary) << entry.text;
    }
  }
  document_files(const document_files&) = delete;
  document_files& operator=(const document_files&) = delete;
  ~document_files() {
    for (const std::string& path : paths_) {
      std::remove(path.c_str());
    }
  }
  [[nodiscard]] const std::string& path(std::size_t index) const { return paths_[index]; }

 private:
  std::vector<std::string> paths_;
};

const document_files& files() {
  static const document_files made;
  return made;
}

// Runs json_parse_runs OPTION FILE 1 and reads the microseconds of its parse from its line
// "parse 1: valid, N us, ..."; a negative number when it failed or rejected the text.
double first_parse_microseconds(const char* option, const std::string& path) {
  int output[2];
  if (pipe(output) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  // The build's json_parse_runs, or another one (of another build, to compare) named by
  // PEG_TREES_JSON_PARSE_RUNS.
  const char* const chosen = std::getenv("PEG_TREES_JSON_PARSE_RUNS");
  std::string program = chosen != nullptr ? chosen : PEG_TREES_JSON_PARSE_RUNS;
  std::string option_argument = option;
  std::string path_argument = path;
  std::string parses = "1";
  char* arguments[] = {program.data(), option_argument.data(), path_argument.data(), parses.data(),
                       nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string line;
  char buffer[256];
  for (ssize_t got = 0; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
    line.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  double microseconds = 0;
  return std::sscanf(line.c_str(), "parse 1: valid, %lf us", &microseconds) == 1 ? microseconds
                                                                                 : -1;
}

void first_parse(benchmark::State& state, const char* option, std::size_t document) {
  const std::string& path = files().path(document);
  for (auto _ : state) {
    const double microseconds = first_parse_microseconds(option, path);
    if (microseconds < 0) {
      state.SkipWithError("json_parse_runs failed, rejected the text or lacks the reader");
      return;
    }
    state.SetIterationTime(microseconds / 1e6);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(json_corpus()[document].text.size()));
}

void register_rows() {
  struct reader {
    const char* row;
    const char* option;
  };
  static constexpr reader readers[] = {{"ours/recognizer", "--recognizer"},
                                       {"ours/syntax_tree", "--syntax-tree"},
                                       {"rapidjson/dom", "--rapidjson"},
                                       {"simdjson/validate", "--simdjson"}};
  for (std::size_t document = 0; document < json_corpus().size(); ++document) {
    for (const reader& each : readers) {
      benchmark::RegisterBenchmark(
          row_name("json/" + json_corpus()[document].name + "/" + each.row + "/first_parse")
              .c_str(),
          first_parse, each.option, document)
          ->UseManualTime()
          ->Iterations(30)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
