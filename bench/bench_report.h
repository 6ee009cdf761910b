// How a benchmark states its figures, so `./run.sh bench` can gather them
// into one table, and how it learns it runs as a short test.
//
// A figure line reads
//   RESULT <figure>|<ours>|<anchor>|<ratio>|<goal>|met or missed
// with the ratio ours / anchor measured in the same run. A figure with no
// anchor (a plain time limit) leaves anchor and ratio as "-" and its goal is
// the limit itself.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

// `--short`: one small case, seconds at most. The benchmark still fails
// (non-zero exit) when it cannot measure, so a broken benchmark breaks the
// tests; the goals are not checked in short mode.
inline bool short_mode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--short") == 0) return true;
  return false;
}

// A ratio against an anchor measured in the same run; the goal is the largest
// ratio that meets it.
inline bool report_ratio(const char* figure, double ours, double anchor, const char* unit,
                         double goal_ratio) {
  const double ratio = anchor > 0 ? ours / anchor : 0;
  const bool met = anchor > 0 && ratio <= goal_ratio;
  std::printf("RESULT %s|%.3f %s|%.3f %s|%.2fx|<= %.2fx|%s\n", figure, ours, unit, anchor, unit,
              ratio, goal_ratio, met ? "met" : "missed");
  std::fflush(stdout);
  return met;
}

// A plain limit: the figure meets it when it is at most `limit`.
inline bool report_limit(const char* figure, double ours, const char* unit, double limit) {
  const bool met = ours <= limit;
  std::printf("RESULT %s|%.3f %s|-|-|<= %.3f %s|%s\n", figure, ours, unit, limit, unit,
              met ? "met" : "missed");
  std::fflush(stdout);
  return met;
}

// The times of `runs` calls of f in milliseconds, shortest first.
template <typename F>
std::vector<double> sorted_run_ms(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

// Runs f `runs` times and prints the median and slowest run in
// milliseconds, `what` left-aligned in a column `width` wide.
template <typename F>
void print_runs(const char* what, int width, int runs, F&& f) {
  const std::vector<double> ms = sorted_run_ms(runs, std::forward<F>(f));
  std::printf("  %-*s median %7.3f ms   slowest %7.3f ms\n", width, what, ms[ms.size() / 2], ms.back());
}

}  // namespace kv::bench
