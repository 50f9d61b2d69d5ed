/* Preloaded into flameshow by window_figures.sh: notes the wall-clock time (CLOCK_REALTIME,
 * nanoseconds) at which the window shows the show's first frame, in the file named by
 * PRESENT_PROBE_FILE. The window is painted black once when it opens; the next picture
 * handed to the window system, through a renderer or the window surface, is the first frame. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int g_presents = 0;

static void Presented(void) {
  if (++g_presents != 2) return;
  const char* path = getenv("PRESENT_PROBE_FILE");
  if (path == NULL) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  FILE* f = fopen(path, "w");
  if (f == NULL) return;
  fprintf(f, "%lld%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  fclose(f);
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*) = NULL;
  if (real == NULL) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  Presented();
}

int SDL_UpdateWindowSurface(void* window) {
  static int (*real)(void*) = NULL;
  if (real == NULL) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  const int result = real(window);
  Presented();
  return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static int (*real)(void*, const void*, int) = NULL;
  if (real == NULL) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  const int result = real(window, rects, count);
  Presented();
  return result;
}
