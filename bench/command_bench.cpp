// Time from a press of "Hesapla" to the window ready (the result fields written, the charts
// painted, the command returned) and the process's peak memory, for the runs that matter: the
// default run, runs that accept every move, and a long default run. Then, while the log fills:
// the time until the whole log is shown and the longest stall of the event loop (the largest
// lateness of a 5 ms timer). Each measurement runs in a fresh process, so that the peak memory
// belongs to that run alone (log included); the figures printed are medians. The offscreen
// platform unless --x11 is given (then the display of $DISPLAY, and its clipboard).
//
//   bench_command                  the everyday cases, 5 repetitions each
//   bench_command accept_10m       10,000,000 accepted moves
//   bench_command copy_1m          1,000,000 accepted moves, then Ctrl+A in the log (with the
//                                  hand-over of the selection that X11 makes at once) and Ctrl+C
//                                  until a paste in the program has the text: Ctrl+A's time,
//                                  Ctrl+C's time and the memory the copy adds; with --x11 also
//                                  another program's paste (xclip) of the copy: its time, the
//                                  bytes it got and the event loop's longest stall meanwhile.
//                                  Last, the time a bare QTextDocument takes to take the same
//                                  text one line per block, in the same process ("bare").
//   bench_command copy_20m         the same after 20,000,000 accepted moves
//   bench_command tab_1m           1,000,000 accepted moves, then the first switch to the log's
//                                  tab once the log is complete: the time until it is painted
//                                  (tab) and the memory it adds
//   bench_command key_after_copy_1m   1,000,000 accepted moves; once the log is complete, Ctrl+A
//                                  and Ctrl+C in it and at once a key typed over the selection:
//                                  the time until the key is in the log (key_edit) and until the
//                                  log is next painted (key)
//   bench_command busy_20m         20,000,000 accepted moves; while the log fills, a key typed
//                                  into it, Ctrl+A, Ctrl+C, a tab switch and a new (default)
//                                  press, 0.25 s apart: the event loop's longest stall from the
//                                  press on, the time until the typed key is painted, and the
//                                  longest stall while one of the two presses' commands ran
//                                  (the run's own part: moves taken, series grown and freed)
//   bench_command cancel_default   a run of 2,147,483,647 default iterations cancelled after
//                                  1 s; cancel_accept the same with every move accepted: the
//                                  time from the press of "İptal" to the command returning
//   bench_command log_1m           1,000,000 accepted moves with the log's tab in view from the
//                                  start: shown is the whole log painted
//   bench_command plain_append_1m  the peers of log_1m, each in a process without the window:
//   bench_command plain_insert_1m  the same run's moves kept (run: the engine's time), then
//   bench_command bare_1m          their lines (the log's line for each move) made and given
//                                  4,096 at a time to a shown QPlainTextEdit through
//                                  appendPlainText, or at its end through insertPlainText, or
//                                  to a bare QTextDocument one line per block, a batch per pass
//                                  of the event loop: took (first batch to the last one in and
//                                  painted), shown (run + took, from the run's start as in a
//                                  press), stall (the event loop's longest while the lines go
//                                  in), added_mb (the resident memory the text added) and peak
//   bench_command giant            100,000,000 accepted moves (tens of seconds, about 3 GB)
//   bench_command max_int          2,147,483,647 accepted moves (minutes; charts stop at their
//                                  capacity, the log at its own)
//   bench_command default_max_int  2,147,483,647 iterations with the default parameters (few
//                                  accepted moves; half a minute): the checkpoints and the dialog
// Every case that presses "Hesapla" (but for the cancelled ones) also runs the engine alone for
// the same parameters in the same process, with a sink that only counts: engine (ms).
//
//   bench_command --repeat 3 accept_1m default
//   xvfb-run -a bench_command --x11 --repeat 1 copy_1m copy_20m
#include "median.h"

#include "engine/anneal.h"
#include "ui/isilislem.h"
#include "ui/log/fill.h"  // LogLine: the peers get the program's own lines
#include "ui/parameters.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
  enum Then {
    Nothing,
    Copy,
    Cancel,
    Busy,
    Tab,
    KeyAfterCopy,
    LogInView,
    PlainAppend,  // the peers: no window, the lines given to a plain QPlainTextEdit …
    PlainInsert,
    Bare,  // … or to a bare QTextDocument
  } then = Nothing;
};

// A temperature of -1E300 accepts every candidate without ever overflowing e^(−D/T).
const Case kCases[] = {
    {"default", "10000", "0.85", "-1", "3", "500", true},
    {"default_10m", "10000000", "0.85", "-1", "3", "500", true},
    {"accept_100k", "100000", "0.85", "-1", "1", "-1E300", true},
    {"accept_1m", "1000000", "0.85", "-1", "1", "-1E300", true},
    {"accept_10m", "10000000", "0.85", "-1", "1", "-1E300", false},
    {"log_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::LogInView},
    {"plain_append_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::PlainAppend},
    {"plain_insert_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::PlainInsert},
    {"bare_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::Bare},
    {"copy_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::Copy},
    {"copy_20m", "20000000", "0.85", "-1", "1", "-1E300", false, Case::Copy},
    {"tab_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::Tab},
    {"key_after_copy_1m", "1000000", "0.85", "-1", "1", "-1E300", false, Case::KeyAfterCopy},
    {"busy_20m", "20000000", "0.85", "-1", "1", "-1E300", false, Case::Busy},
    {"cancel_default", "2147483647", "0.85", "-1", "3", "500", false, Case::Cancel},
    {"cancel_accept", "2147483647", "0.85", "-1", "1", "-1E300", false, Case::Cancel},
    {"giant", "100000000", "0.85", "-1", "1", "-1E300", false},
    {"max_int", "2147483647", "0.85", "-1", "1", "-1E300", false},
    {"default_max_int", "2147483647", "0.85", "-1", "3", "500", false},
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

// Whether the measurements use the display of $DISPLAY (--x11) instead of the offscreen one.
bool x11 = false;

// The figures of one measurement, by name, in the order they are printed.
struct Figures {
  std::vector<std::pair<std::string, double>> values;
  void set(const char* name, double value) { values.emplace_back(name, value); }
};

// The time a bare QTextDocument takes to take text one line per block, in batches of 4,096
// lines as a log would be written, in milliseconds.
double BareDocumentMs(const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  QElapsedTimer clock;
  clock.start();
  {
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setUndoRedoEnabled(false);
    QTextCursor end(&document);
    for (qsizetype i = 0; i < lines.size(); i += 4096) {
      end.insertText(lines.mid(i, 4096).join(QLatin1Char('\n')) +
                     (i + 4096 < lines.size() ? QStringLiteral("\n") : QString()));
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return ms;
  }
}

// The case's parameters, read from its texts as a press reads the fields.
engine::TAnnealParams Parameters(const Case& c) {
  return ReadParameters({.iterations = c.iterations,
                         .coolingFactor = c.cooling,
                         .lowerBound = c.lower,
                         .upperBound = c.upper,
                         .startTemperature = c.temperature},
                        U'.');
}

// The engine alone for the case's parameters, from a fresh generator as the first press after
// a start, with a sink that only counts the moves: milliseconds.
double EngineMs(const Case& c) {
  const engine::TAnnealParams params = Parameters(c);
  engine::TRandomSource rng;
  std::int64_t moves = 0;
  QElapsedTimer clock;
  clock.start();
  engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove&) { ++moves; });
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (moves == 0) std::fprintf(stderr, "%s: no move accepted\n", c.name);
  return ms;
}

// A peer of the log in this process, without the window: runs the engine for the case's
// parameters and keeps the moves, then gives their lines (the log's line for each move), 4,096
// at a time and one batch per pass of the event loop, to a shown QPlainTextEdit
// (appendPlainText, or insertPlainText at its end) or to a bare QTextDocument (one line per
// block); prints run, took, shown, stall, added_mb and peak (see MeasureOnce).
int MeasurePeer(const Case& c, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Figures figures;

  QElapsedTimer running;
  running.start();
  std::vector<engine::TAcceptedMove> moves;
  {
    const engine::TAnnealParams params = Parameters(c);
    engine::TRandomSource rng;
    engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove& move) { moves.push_back(move); });
  }
  const double runMs = static_cast<double>(running.nsecsElapsed()) / 1e6;

  QPlainTextEdit edit;  // the size of the window's log
  edit.resize(471, 219);
  QTextDocument bare;
  bare.setDocumentLayout(new QPlainTextDocumentLayout(&bare));
  bare.setUndoRedoEnabled(false);
  QTextCursor bareEnd(&bare);
  if (c.then != Case::Bare) {
    edit.show();
    QApplication::processEvents();
  }
  TPaintWatch painted(*edit.viewport());

  constexpr std::size_t kBatch = 4096;
  std::size_t next = 0;  // the first line of the next batch
  double stall = 0;
  QElapsedTimer tick;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    stall = std::max(stall, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 5);
    tick.start();
  });
  QTimer feed;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    const std::size_t from = next;
    next = std::min(next + kBatch, moves.size());
    const bool last = next == moves.size();
    // A batch ends with its line break but for the last one; appendPlainText makes its own.
    std::string lines;
    for (std::size_t i = from; i < next; ++i) {
      lines += LogLine(moves[i], U'.');
      if (i + 1 < next || !(last || c.then == Case::PlainAppend)) lines += '\n';
    }
    const QString batch = QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
    switch (c.then) {
      case Case::PlainAppend:
        edit.appendPlainText(batch);
        break;
      case Case::PlainInsert:
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(batch);
        break;
      default:
        bareEnd.insertText(batch);
    }
    if (last) {
      feed.stop();
      painted.since.start();  // the next paint shows the last batch
      if (c.then != Case::Bare) edit.viewport()->update();
    }
  });

  const double before = ResidentMb();
  QElapsedTimer clock;
  clock.start();
  tick.start();
  probe.start(5);
  feed.start(0);
  while (feed.isActive() || (c.then != Case::Bare && painted.ms < 0))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  probe.stop();
  const double took = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const qsizetype blocks = c.then == Case::Bare ? bare.blockCount() : edit.document()->blockCount();
  if (blocks != static_cast<qsizetype>(moves.size())) {
    std::fprintf(stderr, "%s: %lld blocks for %zu lines\n", c.name, static_cast<long long>(blocks),
                 moves.size());
    return 1;
  }
  figures.set("run", runMs);
  figures.set("took", took);
  figures.set("shown", runMs + took);
  figures.set("stall", stall);
  figures.set("added_mb", ResidentMb() - before);
  figures.set("peak", PeakMb());
  for (const auto& [name, value] : figures.values) std::printf("%s=%.3f ", name.c_str(), value);
  std::printf("\n");
  return 0;
}

// One press in this process; prints its figures as "name=value" pairs: ready (ms from the press
// to the window ready), shown (ms from the press to the whole log shown), peak (MB), stall (the
// longest stall while the log filled, ms; for busy_20m from the press on), and per case: for a
// copy, ctrl_a, ctrl_c (ms), copy_mb, bare (ms), and with --x11 paste (ms), paste_bytes, paste_stall
// (ms); for a cancel, cancel (from "İptal" to the command's return); for busy_20m, key (from the
// typed key to the log's next paint) and cmd_stall; for tab_1m, tab (ms) and tab_mb; but for a
// cancel, engine (ms, the engine alone for the same parameters). The peers go to MeasurePeer.
int MeasureOnce(const Case& c, int argc, char** argv) {
  if (c.then == Case::PlainAppend || c.then == Case::PlainInsert || c.then == Case::Bare)
    return MeasurePeer(c, argc, argv);
  if (!x11) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Figures figures;
  engine::TRandomSource rng;
  TForm1 form(rng);
  form.show();
  QApplication::processEvents();
  form.iterationsEdit->setText(QString::fromLatin1(c.iterations));
  form.coolingEdit->setText(QString::fromLatin1(c.cooling));
  form.lowerBoundEdit->setText(QString::fromLatin1(c.lower));
  form.upperBoundEdit->setText(QString::fromLatin1(c.upper));
  form.temperatureEdit->setText(QString::fromLatin1(c.temperature));
  if (c.then == Case::LogInView) form.pages->setCurrentWidget(form.logPage);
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
  if (c.then == Case::LogInView) form.moveLog->viewport()->repaint();  // the last lines in view
  probe.stop();
  const double fillMs = static_cast<double>(fill.nsecsElapsed()) / 1e6;
  figures.set("ready", ms);
  figures.set("shown", ms + fillMs);
  figures.set("stall", stall);
  if (c.then == Case::Cancel) figures.set("cancel", extra);
  if (c.then == Case::Busy) {
    figures.set("key", painted.ms);
    figures.set("cmd_stall", commandStall);
  }

  if (c.then == Case::Tab) {
    const double before = ResidentMb(), peakBefore = PeakMb();
    QElapsedTimer switching;
    switching.start();
    form.pages->setCurrentWidget(form.logPage);
    form.moveLog->repaint();
    figures.set("tab", static_cast<double>(switching.nsecsElapsed()) / 1e6);
    figures.set("tab_mb", std::max(ResidentMb() - before, PeakMb() - peakBefore));
  }
  if (c.then == Case::Copy) {
    QPlainTextEdit& log = *form.moveLog;
    form.pages->setCurrentWidget(form.logPage);
    log.setFocus();
    QApplication::processEvents();
    // (Showing the log the first time lays out the lines in view, which the copy does not
    // count.)
    const double before = ResidentMb(), peakBefore = PeakMb();
    QElapsedTimer selecting;
    selecting.start();
    Type(log, Qt::Key_A, Qt::ControlModifier);
    // What X11 does with every selection: offer it as the primary selection (done by the
    // toolkit itself on a real display).
    if (!x11) log.copy();
    figures.set("ctrl_a", static_cast<double>(selecting.nsecsElapsed()) / 1e6);
    QElapsedTimer copying;
    copying.start();
    Type(log, Qt::Key_C, Qt::ControlModifier);
    // What a paste in the program asks for.
    const QByteArray pasted = QApplication::clipboard()->mimeData()->data("text/plain");
    figures.set("ctrl_c", static_cast<double>(copying.nsecsElapsed()) / 1e6);
    figures.set("copy_mb", std::max(ResidentMb() - before, PeakMb() - peakBefore));
    if (pasted.size() < 70'000'000) return 1;
    if (x11) {
      // Another program pastes a fresh copy (one character less, so that it is made anew)
      // right after Ctrl+C, while the event loop runs and the probe watches it.
      Type(log, Qt::Key_Left, Qt::ShiftModifier);
      Type(log, Qt::Key_C, Qt::ControlModifier);
      QProcess paste;
      paste.setStandardOutputFile(QStringLiteral("/dev/null"));
      stall = 0;
      tick.start();
      probe.start(5);
      QElapsedTimer pasting;
      pasting.start();
      paste.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("xclip -o -selection clipboard | wc -c "
                                                        ">/tmp/bench_command_paste")});
      while (paste.state() != QProcess::NotRunning)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      probe.stop();
      figures.set("paste", static_cast<double>(pasting.nsecsElapsed()) / 1e6);
      figures.set("paste_stall", stall);
      long bytes = 0;
      if (FILE* count = std::fopen("/tmp/bench_command_paste", "r")) {
        if (std::fscanf(count, "%ld", &bytes) != 1) bytes = 0;
        std::fclose(count);
      }
      figures.set("paste_bytes", static_cast<double>(bytes));
    }
  }
  if (c.then == Case::KeyAfterCopy) {
    QPlainTextEdit& log = *form.moveLog;
    form.pages->setCurrentWidget(form.logPage);
    log.setFocus();
    QApplication::processEvents();
    Type(log, Qt::Key_A, Qt::ControlModifier);
    if (!x11) log.copy();  // the primary selection X11 is offered at once
    Type(log, Qt::Key_C, Qt::ControlModifier);
    TPaintWatch shown(*log.viewport());
    shown.since.start();
    Type(log, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    figures.set("key_edit", static_cast<double>(shown.since.nsecsElapsed()) / 1e6);
    while (shown.ms < 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.set("key", shown.ms);
    if (log.toPlainText() != QLatin1String("q")) return 1;
  }
  figures.set("peak", PeakMb());
  if (c.then != Case::Cancel) figures.set("engine", EngineMs(c));
  // Last, since it adds a document of its own to the peak.
  if (c.then == Case::Copy) figures.set("bare", BareDocumentMs(form.moveLog->toPlainText()));
  for (const auto& [name, value] : figures.values) std::printf("%s=%.3f ", name.c_str(), value);
  std::printf("\n");
  return 0;
}

// Runs one measurement in a child process and reads its figures.
bool MeasureInChild(const char* self, const Case& c, Figures& figures) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, x11 ? "--one-x11" : "--one", c.name, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string line;
  char buffer[256];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) line.append(buffer, got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::size_t at = 0;
  while ((at = line.find('=', at)) != std::string::npos) {
    const std::size_t start = line.rfind(' ', at);
    const std::string name = line.substr(start == std::string::npos ? 0 : start + 1,
                                         at - (start == std::string::npos ? 0 : start + 1));
    figures.set(name.c_str(), std::atof(line.c_str() + at + 1));
    ++at;
  }
  return !figures.values.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--one") == 0 || std::strcmp(argv[1], "--one-x11") == 0)) {
    x11 = std::strcmp(argv[1], "--one-x11") == 0;
    for (const Case& c : kCases)
      if (std::strcmp(c.name, argv[2]) == 0) return MeasureOnce(c, 1, argv);
    return 2;
  }

  int repeat = 5;
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--x11") == 0) {
      x11 = true;
    } else {
      wanted.emplace_back(argv[i]);
    }
  }

  for (const Case& c : kCases) {
    const bool chosen = wanted.empty()
                            ? c.byDefault
                            : std::find(wanted.begin(), wanted.end(), c.name) != wanted.end();
    if (!chosen) continue;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
    for (int r = 0; r < repeat; ++r) {
      Figures figures;
      if (!MeasureInChild(argv[0], c, figures)) {
        std::fprintf(stderr, "%s: measurement failed\n", c.name);
        return 1;
      }
      for (const auto& [name, value] : figures.values) {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
          names.push_back(name);
          values.push_back({value});
        } else {
          values[static_cast<std::size_t>(found - names.begin())].push_back(value);
        }
      }
    }
    std::printf("%-15s %11s", c.name, c.iterations);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const double median = Median(values[i]);  // small figures (engine) keep two decimals
      std::printf(std::abs(median) < 10 ? "  %s %.2f" : "  %s %.1f", names[i].c_str(), median);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
