// flameshow: the show in a window with its music. The show itself takes no arguments; the
// window has options of its own (--help lists them), and anything else is passed over.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/show_directory.h"
#include "host_sdl/host_options.h"
#include "host_sdl/sdl_host.h"
#include "host_sdl/settings_file.h"
#include "icon/icon_art.h"
#include "pc/host.h"
#include "show/actors.h"
#include "show/program.h"
#include "version/version.h"

namespace {

// --loop: the next show is a fresh program, and so a fresh machine, in the window's state as
// it stands now.
[[noreturn]] void StartAgain(const char* program, const SdlHost& host) {
  std::vector<std::string> arguments = {program, "--loop", host.Fullscreen() ? "--fullscreen" : "--window",
                                        "--scale", std::string(ScalingModeWord(host.Scaling()))};
  if (host.Muted()) arguments.push_back("--mute");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "flameshow: cannot start the show again (%s)\n", std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const HostOptions options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::fputs(HostHelp().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("flameshow %s\n", flameshow::kVersion);
    return 0;
  }
  for (const std::string& mistake : options.mistakes) std::fprintf(stderr, "flameshow: %s\n", mistake.c_str());

  SettingsFile settings(SettingsFile::DefaultPath());
  const std::string settingsProblem = settings.Load();
  if (!settingsProblem.empty()) std::fprintf(stderr, "%s\n", settingsProblem.c_str());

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
  host.SetFullscreen(options.fullscreen.value_or(settings.Fullscreen().value_or(false)));
  host.SetScaling(options.scaling.value_or(settings.Scaling().value_or(ScalingMode::kSharp)));
  host.SetMuted(options.mute);
  host.RememberIn(&settings, !settingsProblem.empty());
  host.SetFrameTime([] { return FrameTime; });
  pc::SetHost(&host);
  const int code = RunShow();
  if (options.loop && !pc::QuitRequested()) {
    host.Stop();
    StartAgain(argv[0], host);
  }
  pc::Halt(code);
}
