// flameshow: the show in a window with its music. It takes no options; arguments are ignored.
#include <cstdio>

#include "host/show_directory.h"
#include "host_sdl/sdl_host.h"
#include "icon/icon_art.h"
#include "pc/host.h"
#include "show/program.h"

int main(int, char** argv) {
  pc::SetShowDirectory(FindShowDirectory(argv[0], ShowDataFiles()));
  SdlHost host;
  if (!host.Ok()) {
    std::fprintf(stderr, "flameshow: cannot open a display (%s)\n", host.Error().c_str());
    return 1;
  }
  std::vector<WindowIcon> icons;
  for (int size : kIconSizes) {
    IconArt art = ScaleIconArt(BuiltInIconArt(), size);
    icons.push_back({art.size, std::move(art.argb)});
  }
  host.SetWindowIcons(std::move(icons));
  pc::SetHost(&host);
  const int code = RunShow();
  pc::Halt(code);
}
