// X11 window details behind SDL's back: the icon sizes and a window destroyed from outside.
#include "host_sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(FLAMESHOW_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace x11 {
namespace {

Display* g_display = nullptr;
Window g_window = 0;
std::atomic<bool> g_gone{false};
XErrorHandler g_previous = nullptr;
bool g_installed = false;

// A request on our window that fails because there is no such window any more means someone
// else destroyed it; from then on, everything that still refers to it fails and is ignored.
int OnXError(Display* display, XErrorEvent* error) {
  const bool noWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (display == g_display && (g_gone.load() || (noWindow && g_window != 0 && error->resourceid == g_window))) {
    g_gone = true;
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

bool X11Of(SDL_Window* window, Display** display, Window* id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *id = info.info.x11.window;
  return true;
}

}  // namespace

void Watch(SDL_Window* window) {
  Display* display = nullptr;
  Window id = 0;
  if (!X11Of(window, &display, &id)) return;
  g_display = display;
  g_window = id;
  g_gone = false;
  if (!g_installed) {
    g_previous = XSetErrorHandler(OnXError);
    g_installed = true;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WindowDestroyed() {
  // Destroying the window ourselves fails if someone else was quicker. SDL puts Xlib's own
  // handler back when it quits, before the display's last errors have come in: take them in
  // now, while ours is in place.
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  if (g_display != nullptr) XSync(g_display, False);
}

bool WindowGone() { return g_gone.load(); }

void Notice(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& msg = *event.syswm.msg;
  if (msg.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = msg.msg.x11.event;
  if (x.type == DestroyNotify && g_window != 0 && x.xdestroywindow.window == g_window) g_gone = true;
}

bool SetIcons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
  Display* display = nullptr;
  Window id = 0;
  if (!X11Of(window, &display, &id) || icons.empty()) return false;
  // _NET_WM_ICON: width, height, then the pixels, for each size in turn; format-32 data
  // travels as longs.
  std::vector<long> data;
  for (const WindowIcon& icon : icons) {
    data.push_back(icon.size);
    data.push_back(icon.size);
    for (uint32_t pixel : icon.argb) data.push_back(long(pixel));
  }
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  XChangeProperty(display, id, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  XFlush(display);
  return true;
}

}  // namespace x11

#else

namespace x11 {
void Watch(SDL_Window*) {}
void WindowDestroyed() {}
bool WindowGone() { return false; }
void Notice(const SDL_Event&) {}
bool SetIcons(SDL_Window*, const std::vector<WindowIcon>&) { return false; }
}  // namespace x11

#endif
