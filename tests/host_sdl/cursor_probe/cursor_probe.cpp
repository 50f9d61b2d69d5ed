// Says whether the mouse pointer on the X display in DISPLAY is drawn at all: "shown" if its
// picture has a pixel that is not fully transparent, else "hidden".
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return 3;
  bool shown = false;
  for (int i = 0; i < int(image->width) * int(image->height); ++i) {
    if ((image->pixels[i] >> 24) != 0) shown = true;
  }
  std::puts(shown ? "shown" : "hidden");
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
