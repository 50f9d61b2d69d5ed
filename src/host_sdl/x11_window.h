// What SDL leaves out on X11: all icon sizes at once, and a window that another program
// destroys (SDL meets that as a protocol error, and Xlib's default answer ends the process).
// Without X11 (another video driver, or built without it) these do nothing.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;
union SDL_Event;

// A square window icon, `size` x `size` pixels of 0xAARRGGBB, not premultiplied.
struct WindowIcon {
  int size = 0;
  std::vector<uint32_t> argb;
};

namespace x11 {

// From now on, `window` destroyed from outside is noticed (WindowGone) instead of fatal.
void Watch(SDL_Window* window);
// After SDL_DestroyWindow: the errors it may have caused are dealt with at once.
void WindowDestroyed();
bool WindowGone();
// Called with every SDL_SYSWMEVENT.
void Notice(const SDL_Event& event);

// Sets every icon at once; false if the window is not an X11 window.
bool SetIcons(SDL_Window* window, const std::vector<WindowIcon>& icons);

}  // namespace x11
