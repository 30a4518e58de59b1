// Two ways of doing the same work measured in turn within one run, A B, B A, A B ..., so the
// load of a shared machine falls on both, and their ratio printed as min / median / max over
// the rounds. Figures are whatever the two sides return: seconds, MiB, requests a second.
//
// FOLVENDRIX_BENCH_ROUNDS sets the number of rounds (at least 3; default 5).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace app_lib::bench {

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// The machine's load averages over 1, 5 and 15 minutes, to print beside a figure.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

inline int rounds(int fallback = 5) {
  const char* value = std::getenv("FOLVENDRIX_BENCH_ROUNDS");
  const int n = value ? std::atoi(value) : fallback;
  return std::max(3, n);
}

struct Paired {
  std::vector<double> a, b, ratio;  // ratio[i] = a[i] / b[i]
};

// Runs a() and b() once a round, the order swapped every round.
template <class A, class B>
Paired alternate(int count, A&& a, B&& b) {
  Paired out;
  for (int round = 0; round < count; ++round) {
    double first = 0, second = 0;
    if (round % 2 == 0) {
      first = a();
      second = b();
    } else {
      second = b();
      first = a();
    }
    out.a.push_back(first);
    out.b.push_back(second);
    out.ratio.push_back(second > 0 ? first / second : 0);
    std::fprintf(stderr, "  round %d: %.4g / %.4g = %.3f\n", round + 1, first, second, out.ratio.back());
  }
  return out;
}

inline std::string spread_text(const std::vector<double>& values, const char* format = "%.3g") {
  const Spread s = spread(values);
  char text[128];
  const std::string f = std::string(format) + " / " + format + " / " + format;
  std::snprintf(text, sizeof text, f.c_str(), s.min, s.median, s.max);
  return text;
}

// "what: A <min/median/max> unit, B <...> unit, ratio <...>x (goal)" over the rounds.
inline void print_paired(const char* what, const char* a_name, const char* b_name, const Paired& p, const char* unit,
                         const char* goal) {
  std::printf("%s (%zu rounds, min / median / max)\n  %-40s %s %s\n  %-40s %s %s\n  ratio %-34s %sx   %s\n", what,
              p.ratio.size(), a_name, spread_text(p.a).c_str(), unit, b_name, spread_text(p.b).c_str(), unit, "",
              spread_text(p.ratio, "%.2f").c_str(), goal);
}

}  // namespace app_lib::bench
