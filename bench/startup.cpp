// Time from process start to the window painted, seen from outside the program as a person
// would see it: on an X display (run it under xvfb-run, see bench/startup.sh), this tool starts
// the program with fork and exec, waits for a window of its size to be mapped, then reads a grid
// of the window's pixels every millisecond until they all show what the finished window shows.
// The finished look is learnt in a first, untimed start, which also warms the file cache.
//
//   bench_startup [--runs N] [PROGRAM]     default 10 runs of isilislem beside this tool
//
// Prints each run's times to the window mapped and to the window painted, then their medians.
// The painted time includes everything the program does before its first frame reaches the X
// server (loading libraries, Qt and its xcb plugin, fonts, building the window, the first
// paint), plus at most about a millisecond of polling.
#include "median.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window's size, from tests/ui/window_geometry.sh (see bench/startup.cmake).
constexpr int kWidth = ISILISLEM_WINDOW_WIDTH;
constexpr int kHeight = ISILISLEM_WINDOW_HEIGHT;
constexpr auto kGiveUp = std::chrono::seconds(20);

// Points sampled in the window: a grid of 8 x 6, away from the edges.
std::vector<XPoint> SamplePoints() {
  std::vector<XPoint> points;
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 8; ++column)
      points.push_back({static_cast<short>(20 + column * (kWidth - 40) / 7),
                        static_cast<short>(20 + row * (kHeight - 40) / 5)});
  return points;
}

// The window may vanish between two requests; then the request fails quietly.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

std::vector<unsigned long> ReadPixels(Display* display, Window window,
                                      const std::vector<XPoint>& points) {
  std::vector<unsigned long> pixels;
  for (const XPoint& p : points) {
    XImage* image = XGetImage(display, window, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    pixels.push_back(image ? XGetPixel(image, 0, 0) : ~0UL);
    if (image) XDestroyImage(image);
  }
  return pixels;
}

struct Run {
  double mappedMs = -1;
  double paintedMs = -1;
  std::vector<unsigned long> finalLook;
};

pid_t Start(const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the display this tool watches
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::perror(program.c_str());
    _exit(127);
  }
  return pid;
}

// Starts the program once and times it. With an empty `look` it instead waits two seconds
// after the window is mapped and returns the finished look of the sample points.
Run StartOnce(Display* display, const std::string& program,
              const std::vector<unsigned long>& look) {
  const std::vector<XPoint> points = SamplePoints();
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  Run run;
  XSync(display, True);  // drop events of earlier runs
  const Clock::time_point start = Clock::now();
  const pid_t pid = Start(program);
  Window window = 0;
  while (Clock::now() - start < kGiveUp) {
    if (!window) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0) poll(&fd, 1, 1);
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || window) continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
            attributes.width == kWidth && attributes.height == kHeight) {
          window = event.xmap.window;
          run.mappedMs = ms(Clock::now() - start);
        }
      }
      continue;
    }
    if (look.empty()) {
      usleep(2'000'000);
      run.finalLook = ReadPixels(display, window, points);
      break;
    }
    if (ReadPixels(display, window, points) == look) {
      run.paintedMs = ms(Clock::now() - start);
      break;
    }
    usleep(1000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "isilislem").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else
      program = arg;
  }
  if (runs < 1) {
    std::fprintf(stderr, "bench_startup: --runs needs a positive count\n");
    return 2;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_startup: no X display (run it under xvfb-run)\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  const Run first = StartOnce(display, program, {});
  if (first.finalLook.empty()) {
    std::fprintf(stderr, "bench_startup: %s showed no %d x %d window\n", program.c_str(), kWidth,
                 kHeight);
    return 1;
  }
  std::vector<double> mapped, painted;
  for (int i = 0; i < runs; ++i) {
    const Run run = StartOnce(display, program, first.finalLook);
    if (run.paintedMs < 0) {
      std::fprintf(stderr, "bench_startup: run %d: the window was not painted in time\n", i + 1);
      return 1;
    }
    std::printf("run %2d: mapped %6.1f ms, painted %6.1f ms\n", i + 1, run.mappedMs, run.paintedMs);
    mapped.push_back(run.mappedMs);
    painted.push_back(run.paintedMs);
  }
  std::printf("median of %d: mapped %.1f ms, painted %.1f ms (goal: painted within 300 ms)\n", runs,
              Median(mapped), Median(painted));
  XCloseDisplay(display);
  return 0;
}
