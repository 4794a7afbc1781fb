/*
 * Starts a virtual X server as a child process and looks at its desktop from the outside, as a
 * second X client. The server picks its own display number and reports it through a pipe; that
 * name then leads both the client connection and the screenshot command to it. Windows are found
 * by the process id they carry, and the id found is what the placing, title, closing and marking
 * calls take. Failures come back as false, 0, an empty string or a reason text, so a caller checks
 * for these before going on.
 */
#include "tests/display/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/eventually.h"

namespace testsupport {

namespace {

Display* Dpy(void* p) {
  return static_cast<Display*>(p);
}

// A window may go while it is looked at; that is no reason to end the test.
int IgnoreXErrors(Display*, XErrorEvent*) {
  // Returning at all is the point: Xlib's default handler ends the process. The failed request
  // then reports through its own return value.
  return 0;
}

bool PidOf(Display* dpy, Window w, long& pid) {
  // With True the atom is looked up, not created. None means that no client of this server has
  // named it yet, so no window can carry the property.
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", True);
  if (net_wm_pid == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data) == Success &&
                     type == XA_CARDINAL && format == 32 && count == 1;
  // Xlib hands back items of format 32 as longs, even where a long has 64 bits, hence the read
  // through long.
  if (found) pid = *reinterpret_cast<long*>(data);
  if (data != nullptr) XFree(data);
  return found;
}

// IsViewable also needs every ancestor to be mapped, so a mapped window inside a hidden one does
// not count.
bool IsMapped(Display* dpy, Window w) {
  XWindowAttributes attributes = {};
  return XGetWindowAttributes(dpy, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Goes depth first from w and returns the first viewable window whose process id matches, or 0. A
// window that vanishes during the walk fails its queries and counts as no match.
Window Search(Display* dpy, Window w, pid_t pid) {
  long owner = 0;
  if (PidOf(dpy, w, owner) && owner == pid && IsMapped(dpy, w)) return w;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = Search(dpy, children[i], pid);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::string FindXvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

VirtualDesktop::VirtualDesktop() {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) {
    why_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe for Xvfb";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // A session of its own keeps a Ctrl-C at the test's terminal from reaching the server.
    setsid();
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // The write end stays open across exec, so its number can be passed on as text for -displayfd.
    const std::string fd = std::to_string(fds[1]);
    // Without -noreset the server would reset itself when its last client disconnects, for example
    // between two clients of one test.
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
          "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and buffered output copied from the
    // test process.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read below would never see end of file
  // when the server dies early.
  close(fds[1]);
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd pfd = {fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  // A failed fork also ends here, since the pipe then has no writer. If a child was started, pid_
  // stays set and Stop still ends it.
  if (number.empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number;
  ok_ = true;
}

VirtualDesktop::~VirtualDesktop() {
  Stop();
}

// Waits until the server is gone. Clearing pid_ makes a second call, such as the destructor's
// after an explicit Stop, do nothing.
void VirtualDesktop::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

DesktopClient::DesktopClient(const std::string& display) {
  // The handler is process-wide and stays in place after this client is gone.
  XSetErrorHandler(IgnoreXErrors);
  display_ = XOpenDisplay(display.c_str());
}

DesktopClient::~DesktopClient() {
  if (display_ != nullptr) XCloseDisplay(Dpy(display_));
}

unsigned long DesktopClient::FindWindowOf(pid_t pid) {
  Display* dpy = Dpy(display_);
  XSync(dpy, False);
  return Search(dpy, DefaultRootWindow(dpy), pid);
}

// Looks every 20 ms and returns 0 if the timeout passes first.
unsigned long DesktopClient::WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout) {
  unsigned long window = 0;
  Eventually([&] { return (window = FindWindowOf(pid)) != 0; }, timeout,
             std::chrono::milliseconds(20));
  return window;
}

bool DesktopClient::HasWindow(pid_t pid) {
  return FindWindowOf(pid) != 0;
}

WindowPlace DesktopClient::Place(unsigned long window) {
  Display* dpy = Dpy(display_);
  WindowPlace place;
  XWindowAttributes attributes = {};
  if (XGetWindowAttributes(dpy, window, &attributes) == 0) return place;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the window's own 0,0 gives desktop coordinates.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &place.x, &place.y, &child);
  place.width = attributes.width;
  place.height = attributes.height;
  return place;
}

std::string DesktopClient::Title(unsigned long window) {
  Display* dpy = Dpy(display_);
  std::string title;
  const Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 4096 bytes are read. A window without this property
  // falls back to the older WM_NAME below.
  if (XGetWindowProperty(dpy, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      type == utf8 && data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// Sends the message a window manager sends for its close button. The window stays until its
// program acts on it.
void DesktopClient::AskToClose(unsigned long window) {
  Display* dpy = Dpy(display_);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &event);
  XFlush(dpy);
}

// The mark: green 254 is no colour of a 6-bit table widened to 8 bits, so no picture shows it.
unsigned long DesktopClient::MarkPixel() {
  Display* dpy = Dpy(display_);
  XColor mark = {};
  // X colours have 16 bits a channel; times 257 repeats the byte, so 254 (0xFE) becomes 0xFEFE.
  mark.red = 1 * 257;
  mark.green = 254 * 257;
  mark.blue = 3 * 257;
  XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &mark);
  return mark.pixel;
}

bool DesktopClient::MarkShows(unsigned long window) {
  Display* dpy = Dpy(display_);
  XImage* image = XGetImage(dpy, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel == MarkPixel();
}

// Paints over the window's corner, then tells its program that this area needs redrawing. False
// means the mark did not show and no event was sent; after true, MarkShows turns false once the
// program has repainted the corner.
bool DesktopClient::MarkAndExpose(unsigned long window) {
  Display* dpy = Dpy(display_);
  GC gc = XCreateGC(dpy, window, 0, nullptr);
  XSetForeground(dpy, gc, MarkPixel());
  XFillRectangle(dpy, window, gc, 0, 0, 8, 8);
  XFreeGC(dpy, gc);
  XSync(dpy, False);
  if (!MarkShows(window)) return false;
  XEvent event = {};
  event.xexpose.type = Expose;
  event.xexpose.window = window;
  event.xexpose.width = 8;
  event.xexpose.height = 8;
  XSendEvent(dpy, window, False, ExposureMask, &event);
  XFlush(dpy);
  return true;
}

bool Screenshot(const std::string& display, Picture& out) {
  const std::string command =
      "xwd -root -silent -display " + display + " | /usr/bin/convert xwd:- -depth 8 ppm:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string bytes;
  char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) bytes.append(buf, n);
  // A shell pipeline's status is that of its last command, here convert.
  if (pclose(pipe) != 0) return false;
  // P6, width, height, maximum, one blank, then the samples.
  size_t at = 0;
  std::string fields[4];
  for (auto& field : fields) {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at >= bytes.size() || bytes[at] != '#') break;
      while (at < bytes.size() && bytes[at] != '\n') ++at;  // a comment
    }
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) {
      field.push_back(bytes[at++]);
    }
  }
  // Steps over exactly one blank: a first sample of 10 or 32 would look like white space too and
  // must not be skipped.
  ++at;
  if (fields[0] != "P6" || fields[3] != "255") return false;
  out.width = std::atoi(fields[1].c_str());
  out.height = std::atoi(fields[2].c_str());
  // A 1280 x 1024 desktop gives 3,932,160 bytes. Fewer than that after the header means a cut-off
  // picture; further bytes are ignored.
  const size_t size = 3 * static_cast<size_t>(out.width) * out.height;
  if (out.width <= 0 || out.height <= 0 || bytes.size() < at + size) return false;
  out.rgb.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                 bytes.begin() + static_cast<ptrdiff_t>(at + size));
  return true;
}

void WritePpm(const std::string& path, const Picture& picture) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(picture.rgb.data()),
             static_cast<std::streamsize>(picture.rgb.size()));
}

}  // namespace testsupport
