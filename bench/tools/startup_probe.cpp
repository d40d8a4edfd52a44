// Starts a program and reports how long it takes until its first useful screen
// is on the X display, judged the same way for any program: the screen must
// show at least a given number of pixels of each of a few exact colours.
//
//   startup_probe [--timeout-ms N] [--poll-ms N] --colour RRGGBB:PIXELS... -- PROGRAM ARGS...
//
// Prints "pid N" as soon as the program is started, then "ready MS",
// "timeout MS" or "exited STATUS after MS" (milliseconds since just before
// exec), and exits without ending the program: the caller measures it further
// and ends it. The program's own output is discarded.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ColourNeed {
  std::uint32_t rgb = 0;
  long pixels = 0;
};

struct Options {
  long timeout_ms = 30000;
  long poll_ms = 10;
  std::vector<ColourNeed> needs;
  std::vector<char*> command;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "startup_probe: %s\nusage: startup_probe [--timeout-ms N] [--poll-ms N] "
               "--colour RRGGBB:PIXELS... -- PROGRAM ARGS...\n",
               why);
  std::exit(1);
}

Options parse_options(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage("option without value");
    std::string value = argv[++i];
    if (arg == "--timeout-ms") {
      options.timeout_ms = std::stol(value);
    } else if (arg == "--poll-ms") {
      options.poll_ms = std::stol(value);
    } else if (arg == "--colour") {
      auto colon = value.find(':');
      if (colon != 6) usage("colour must read RRGGBB:PIXELS");
      options.needs.push_back(
          {static_cast<std::uint32_t>(std::stoul(value.substr(0, 6), nullptr, 16)),
           std::stol(value.substr(colon + 1))});
    } else {
      usage("unknown option");
    }
  }
  for (++i; i < argc; ++i) options.command.push_back(argv[i]);
  options.command.push_back(nullptr);
  if (options.command.size() < 2) usage("no program given");
  if (options.needs.empty()) usage("no colour given");
  return options;
}

// Grabs the whole root window through shared memory, which keeps each poll cheap
// enough not to steal noticeable time from the program being measured.
class ScreenGrabber {
 public:
  explicit ScreenGrabber(Display* display) : display_(display) {
    int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    width_ = DisplayWidth(display, screen);
    height_ = DisplayHeight(display, screen);
    if (!XShmQueryExtension(display)) usage("the X server lacks the MIT-SHM extension");
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, nullptr, &segment_, width_, height_);
    if (!image_ || image_->bits_per_pixel != 32 || image_->red_mask != 0xff0000 ||
        image_->green_mask != 0x00ff00 || image_->blue_mask != 0x0000ff) {
      usage("the display must be 24-bit true colour");
    }
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height_,
                            IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  }
  ~ScreenGrabber() {
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
  }
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  bool shows(const std::vector<ColourNeed>& needs) {
    if (!XShmGetImage(display_, root_, image_, 0, 0, AllPlanes)) return false;
    std::vector<long> counts(needs.size(), 0);
    for (int y = 0; y < height_; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image_->data + y * image_->bytes_per_line);
      for (int x = 0; x < width_; ++x) {
        std::uint32_t rgb = row[x] & 0xffffff;
        for (size_t n = 0; n < needs.size(); ++n) counts[n] += (rgb == needs[n].rgb);
      }
    }
    for (size_t n = 0; n < needs.size(); ++n) {
      if (counts[n] < needs[n].pixels) return false;
    }
    return true;
  }

 private:
  Display* display_;
  Window root_;
  int width_;
  int height_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (!display) usage("cannot open the display named by DISPLAY");
  ScreenGrabber grabber(display);
  if (grabber.shows(options.needs)) usage("the screen already shows those colours before start");

  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) usage("fork failed");
  if (pid == 0) {
    // The program's output would keep the caller's pipe open after we exit.
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvp(options.command[0], options.command.data());
    _exit(127);
  }
  std::printf("pid %d\n", static_cast<int>(pid));
  std::fflush(stdout);

  auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  while (elapsed_ms() < options.timeout_ms) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::printf("exited %d after %.1f\n",
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), elapsed_ms());
      return 3;
    }
    if (grabber.shows(options.needs)) {
      std::printf("ready %.1f\n", elapsed_ms());
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(options.poll_ms));
  }
  std::printf("timeout %.1f\n", elapsed_ms());
  return 2;
}
