// Time from a press of "Hesapla" to the window fully painted, and the process's peak memory,
// for the runs that matter: the default run, runs that accept every move, and a long default
// run. Each measurement runs in a fresh process (offscreen platform), so that the peak memory
// belongs to that run alone; the figures printed are medians.
//
//   bench_command                  all cases but the giant one, 5 repetitions each
//   bench_command giant            100,000,000 accepted moves (tens of seconds, about 3 GB)
//   bench_command max_int          2,147,483,647 accepted moves (minutes; charts stop at their
//                                  capacity, the log at its own)
//   bench_command --repeat 3 accept_1m default
#include "median.h"

#include "engine/anneal.h"
#include "ui/isilislem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  const char* iterations;
  const char* cooling;
  const char* lower;
  const char* upper;
  const char* temperature;
  bool byDefault;
};

// A temperature of -1E300 accepts every candidate without ever overflowing e^(−D/T).
const Case kCases[] = {
    {"default", "10000", "0.85", "-1", "3", "500", true},
    {"default_10m", "10000000", "0.85", "-1", "3", "500", true},
    {"accept_100k", "100000", "0.85", "-1", "1", "-1E300", true},
    {"accept_1m", "1000000", "0.85", "-1", "1", "-1E300", true},
    {"giant", "100000000", "0.85", "-1", "1", "-1E300", false},
    {"max_int", "2147483647", "0.85", "-1", "1", "-1E300", false},
};

// One press in this process; prints "<ms> <peak MB>".
int MeasureOnce(const Case& c, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  engine::TRandomSource rng;
  TForm1 form(rng);
  form.show();
  QApplication::processEvents();
  form.iterationsEdit->setText(QString::fromLatin1(c.iterations));
  form.coolingEdit->setText(QString::fromLatin1(c.cooling));
  form.lowerBoundEdit->setText(QString::fromLatin1(c.lower));
  form.upperBoundEdit->setText(QString::fromLatin1(c.upper));
  form.temperatureEdit->setText(QString::fromLatin1(c.temperature));
  form.repaint();

  QElapsedTimer timer;
  timer.start();
  form.hiddenCalculateButton->click();
  form.repaint();  // every control of the window, the visible chart included
  QApplication::processEvents();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %.1f\n", ms, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

// Runs one measurement in a child process and reads its line.
bool MeasureInChild(const char* self, const Case& c, double& ms, double& mb) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, "--one", c.name, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char line[128] = {};
  const ssize_t got = read(fds[0], line, sizeof line - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(line, "%lf %lf", &ms, &mb) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--one") == 0) {
    for (const Case& c : kCases)
      if (std::strcmp(c.name, argv[2]) == 0) return MeasureOnce(c, 1, argv);
    return 2;
  }

  int repeat = 5;
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      wanted.emplace_back(argv[i]);
    }
  }

  std::printf("%-12s %12s %14s %14s\n", "case", "iterations", "median ms", "peak MB");
  for (const Case& c : kCases) {
    const bool chosen = wanted.empty()
                            ? c.byDefault
                            : std::find(wanted.begin(), wanted.end(), c.name) != wanted.end();
    if (!chosen) continue;
    std::vector<double> times, peaks;
    for (int r = 0; r < repeat; ++r) {
      double ms = 0, mb = 0;
      if (!MeasureInChild(argv[0], c, ms, mb)) {
        std::fprintf(stderr, "%s: measurement failed\n", c.name);
        return 1;
      }
      times.push_back(ms);
      peaks.push_back(mb);
    }
    std::printf("%-12s %12s %14.1f %14.1f\n", c.name, c.iterations, Median(times), Median(peaks));
    std::fflush(stdout);
  }
  return 0;
}
