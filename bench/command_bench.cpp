// Time from a press of "Hesapla" to the window ready (the result fields written, the charts
// painted, the command returned) and the process's peak memory, for the runs that matter: the
// default run, runs that accept every move, and a long default run. Then, while the log fills
// in the background: the time until it is complete and the longest stall of the event loop
// (the largest lateness of a 5 ms timer). Each measurement runs in a fresh process (offscreen
// platform), so that the peak memory belongs to that run alone (log included); the figures
// printed are medians.
//
//   bench_command                  the everyday cases, 5 repetitions each
//   bench_command accept_10m       10,000,000 accepted moves
//   bench_command copy_1m          1,000,000 accepted moves, then Ctrl+A in the log (with the
//                                  hand-over of the selection that X11 makes at once) and Ctrl+C
//                                  until the clipboard gives the text: Ctrl+A's time, Ctrl+C's
//                                  time and the memory the copy adds
//   bench_command tab_1m           1,000,000 accepted moves, then the first switch to the log's
//                                  tab once the log is complete: the time until it is painted
//                                  (extra) and the memory it adds
//   bench_command busy_20m         20,000,000 accepted moves; while the log fills, a key typed
//                                  into it, Ctrl+A, Ctrl+C, a tab switch and a new (default)
//                                  press, 0.25 s apart: the event loop's longest stall from the
//                                  press on, the time until the typed key is painted, and the
//                                  longest stall while one of the two presses' commands ran
//                                  (the run's own part: moves taken, series grown and freed)
//   bench_command cancel_default   a run of 2,147,483,647 default iterations cancelled after
//                                  1 s; cancel_accept the same with every move accepted: the
//                                  time from the press of "İptal" to the command returning
//   bench_command giant            100,000,000 accepted moves (tens of seconds, about 3 GB)
//   bench_command max_int          2,147,483,647 accepted moves (minutes; charts stop at their
//                                  capacity, the log at its own)
//   bench_command --repeat 3 accept_1m default
#include "median.h"

#include "engine/anneal.h"
#include "ui/isilislem.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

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
  enum Then { Nothing, Copy, Cancel, Busy, Tab } then = Nothing;
};

// A temperature of -1E300 accepts every candidate without ever overflowing e^(−D/T).
const Case kCases[] = {
    {"default", "10000", "0.85", "-1", "3", "500", true},
    {"default_10m", "10000000", "0.85", "-1", "3", "500", true},
    {"accept_100k", "100000", "0.85", "-1", "1", "-1E300", true},
    {"accept_1m", "1000000", "0.85", "-1", "1", "-1E300", true},
    {"accept_10m", "10000000", "0.85", "-1", "1", "-1E300", false},
    {"copy_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::Copy},
    {"tab_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::Tab},
    {"busy_20m", "20000000", "0.85", "-1", "1", "-1E300", false, Case::Busy},
    {"cancel_default", "2147483647", "0.85", "-1", "3", "500", false, Case::Cancel},
    {"cancel_accept", "2147483647", "0.85", "-1", "1", "-1E300", false, Case::Cancel},
    {"giant", "100000000", "0.85", "-1", "1", "-1E300", false},
    {"max_int", "2147483647", "0.85", "-1", "1", "-1E300", false},
};

// The process's resident memory now, in MB.
double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The process's peak resident memory so far, in MB.
double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Sends a key press and release to the widget, as typing does.
void Type(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&widget, &release);
}

// Tells when a widget is next painted.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget& widget) { widget.installEventFilter(this); }
  QElapsedTimer since;  // started by the caller; stopped by the first paint after
  double ms = -1;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && since.isValid() && ms < 0)
      ms = static_cast<double>(since.nsecsElapsed()) / 1e6;
    return false;
  }
};

// One press in this process; prints
// "<ready ms> <peak MB> <fill ms> <stall ms> <extra> <MB> <extra2> <command stall ms>": for a
// copy, extra is
// Ctrl+A's time, extra2 Ctrl+C's and MB the memory the copy added; for a cancel, extra is the
// time from "İptal" to the command's return; for busy_20m, stall counts from the press and extra
// is the time from the typed key to the log's next paint; for tab_1m, extra is the first switch
// to the log's tab and MB the memory it added.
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

  QElapsedTimer cancelled;
  QTimer cancel;
  if (c.then == Case::Cancel) {
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("ProgressDialog") && widget->isVisible()) {
          cancelled.start();
          static_cast<QDialog*>(widget)->reject();  // what "İptal" does
        }
      }
    });
    cancel.start(1000);
  }

  // A 5 ms timer measures how late the event loop gets; for busy_20m from the press on, and
  // apart while a press's command runs.
  double stall = 0, commandStall = 0;
  bool inCommand = false;
  QElapsedTimer tick;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const double late = static_cast<double>(tick.nsecsElapsed()) / 1e6 - 5;
    stall = std::max(stall, late);
    if (inCommand) commandStall = std::max(commandStall, late);
    tick.start();
  });
  // A press, with the stall at its end counted as the command's.
  const auto pressed = [&] {
    inCommand = true;
    form.hiddenCalculateButton->click();
    if (probe.isActive())
      commandStall = std::max(commandStall, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 5);
    inCommand = false;
  };
  if (c.then == Case::Busy) {
    tick.start();
    probe.start(5);
  }

  QElapsedTimer timer;
  timer.start();
  pressed();
  form.repaint();  // every control of the window, the visible chart included
  QApplication::processEvents();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  double extra = cancelled.isValid() ? static_cast<double>(cancelled.nsecsElapsed()) / 1e6 : 0;

  // The log fills while the event loop runs.
  QElapsedTimer fill;
  fill.start();
  if (c.then != Case::Busy) {
    tick.start();
    probe.start(5);
  }
  // busy_20m: what a user might do meanwhile, 0.25 s apart.
  TPaintWatch painted(*form.moveLog->viewport());
  QTimer script;
  int step = 0;
  if (c.then == Case::Busy) {
    QObject::connect(&script, &QTimer::timeout, [&] {
      QPlainTextEdit& log = *form.moveLog;
      switch (step++) {
        case 0:
          form.pages->setCurrentWidget(form.logPage);
          log.setFocus();
          break;
        case 1:
          painted.since.start();
          Type(log, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
          break;
        case 2:
          Type(log, Qt::Key_A, Qt::ControlModifier);
          break;
        case 3:
          Type(log, Qt::Key_C, Qt::ControlModifier);
          break;
        case 4:
          form.pages->setCurrentIndex(0);
          break;
        case 5:
          form.iterationsEdit->setText(QStringLiteral("10000"));
          form.temperatureEdit->setText(QStringLiteral("500"));
          form.upperBoundEdit->setText(QStringLiteral("3"));
          pressed();
          break;
        default:
          script.stop();
      }
    });
    script.start(250);
  }
  while (form.logFilling() || script.isActive())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  probe.stop();
  const double fillMs = static_cast<double>(fill.nsecsElapsed()) / 1e6;
  if (c.then == Case::Busy) extra = painted.ms;

  double addedMb = 0, extra2 = 0;
  if (c.then == Case::Tab) {
    const double before = ResidentMb(), peakBefore = PeakMb();
    QElapsedTimer switching;
    switching.start();
    form.pages->setCurrentWidget(form.logPage);
    form.moveLog->repaint();
    extra = static_cast<double>(switching.nsecsElapsed()) / 1e6;
    addedMb = std::max(ResidentMb() - before, PeakMb() - peakBefore);
  }
  if (c.then == Case::Copy) {
    QPlainTextEdit& log = *form.moveLog;
    form.pages->setCurrentWidget(form.logPage);
    log.setFocus();
    QApplication::processEvents();
    // (Showing the log the first time lays out every line, which the copy does not count.)
    const double before = ResidentMb(), peakBefore = PeakMb();
    QElapsedTimer selecting;
    selecting.start();
    Type(log, Qt::Key_A, Qt::ControlModifier);
    // What X11 does with every selection: offer it as the primary selection.
    log.copy();
    extra = static_cast<double>(selecting.nsecsElapsed()) / 1e6;
    QElapsedTimer copy;
    copy.start();
    Type(log, Qt::Key_C, Qt::ControlModifier);
    // What a program pasting it would ask for.
    const QByteArray pasted = QApplication::clipboard()->mimeData()->data("text/plain");
    extra2 = static_cast<double>(copy.nsecsElapsed()) / 1e6;
    addedMb = std::max(ResidentMb() - before, PeakMb() - peakBefore);
    if (pasted.size() < 70'000'000) return 1;
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", ms,
              static_cast<double>(usage.ru_maxrss) / 1024.0, fillMs, stall, extra, addedMb, extra2,
              commandStall);
  return 0;
}

struct Measurement {
  double ms = 0, mb = 0, fillMs = 0, stallMs = 0, extra = 0, addedMb = 0, extra2 = 0,
         commandStallMs = 0;
};

// Runs one measurement in a child process and reads its line.
bool MeasureInChild(const char* self, const Case& c, Measurement& m) {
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
  char line[256] = {};
  const ssize_t got = read(fds[0], line, sizeof line - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %lf", &m.ms, &m.mb, &m.fillMs, &m.stallMs,
                     &m.extra, &m.addedMb, &m.extra2, &m.commandStallMs) == 8;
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

  std::printf("%-15s %11s %9s %8s %9s %9s %9s %9s %9s %9s\n", "case", "iterations", "ready ms",
              "peak MB", "fill ms", "stall ms", "extra ms", "added MB", "extra2 ms", "cmd stall");
  for (const Case& c : kCases) {
    const bool chosen = wanted.empty()
                            ? c.byDefault
                            : std::find(wanted.begin(), wanted.end(), c.name) != wanted.end();
    if (!chosen) continue;
    std::vector<double> ready, peak, fill, stall, extra, added, extra2, commandStall;
    for (int r = 0; r < repeat; ++r) {
      Measurement m;
      if (!MeasureInChild(argv[0], c, m)) {
        std::fprintf(stderr, "%s: measurement failed\n", c.name);
        return 1;
      }
      ready.push_back(m.ms);
      peak.push_back(m.mb);
      fill.push_back(m.fillMs);
      stall.push_back(m.stallMs);
      extra.push_back(m.extra);
      added.push_back(m.addedMb);
      extra2.push_back(m.extra2);
      commandStall.push_back(m.commandStallMs);
    }
    std::printf("%-15s %11s %9.1f %8.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", c.name,
                c.iterations, Median(ready), Median(peak), Median(fill), Median(stall),
                Median(extra), Median(added), Median(extra2), Median(commandStall));
    std::fflush(stdout);
  }
  return 0;
}
