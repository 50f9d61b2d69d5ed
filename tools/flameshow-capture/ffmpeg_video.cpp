// Encoded video through ffmpeg: a piped encoding run, then a run that adds the sound.
#include "ffmpeg_video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/command_line.h"

// Builds ffmpeg command lines and runs them as child processes. Start spawns the encoding run with
// a pipe as its standard input and keeps the write end as input_; the caller writes the stream
// there. Finish closes it, which tells ffmpeg that the stream is over, and then checks the exit
// status. Mux runs ffmpeg once more on the finished files, so it has to come after Finish. The
// pixel format and tags follow EncodedChroma, and the stream written must match it.
extern char** environ;

namespace {

std::vector<std::string> VideoCodec(VideoKind kind) {
  if (kind == VideoKind::kWebm) {
    // With -b:v 0 libvpx-vp9 encodes to the quality of -crf alone; otherwise a bit rate would
    // limit it too.
    return {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"};
  }
  return {"-c:v", "libx264", "-preset", "medium", "-crf", "16"};
}

// What the encoder is told of the picture it gets, written into the stream and the container.
std::vector<std::string> ColourTags(VideoKind kind) {
  std::vector<std::string> tags = {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                   "-color_range", "tv"};
  if (EncodedChroma(kind) == ChromaSampling::k420) {
    // Each chroma sample is the mean of the four pixels it covers: sited at their centre.
    tags.insert(tags.end(), {"-chroma_sample_location", "center"});
  }
  return tags;
}

std::vector<std::string> AudioCodecAndFormat(VideoKind kind) {
  switch (kind) {
    case VideoKind::kMp4:
      // +faststart moves the index to the front of the file, so that playback can start before all
      // of it has loaded.
      return {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    case VideoKind::kMkv:
      return {"-c:a", "flac", "-f", "matroska"};
    case VideoKind::kWebm:
      return {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"};
    default:
      return {};
  }
}

// Starts `args` with standard input from `inputFd` (or /dev/null when -1) and standard
// output to /dev/null; standard error stays ours, so ffmpeg's own messages reach the user.
pid_t Spawn(const std::vector<std::string>& args, int inputFd, int closeFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) {
    // The copy at descriptor 0 stays open in ffmpeg, while the pipe's own descriptors are
    // close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // A child that held the write end of its own input would never see that input end.
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) cli::Fail(args[0], "cannot be started: " + cli::ErrnoText(rc));
  return pid;
}

void Wait(pid_t pid, const std::string& what) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw cli::Failure{"lost track of ffmpeg: " + cli::ErrnoText(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  throw cli::Failure{"ffmpeg failed while " + what +
                     (WIFEXITED(status) ? " (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                        : " (signal " + std::to_string(WTERMSIG(status)) + ")")};
}

}  // namespace

ChromaSampling EncodedChroma(VideoKind kind) {
  return kind == VideoKind::kMkv ? ChromaSampling::k444 : ChromaSampling::k420;
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string all(path);
  size_t start = 0;
  // The <= also visits an empty last entry, which stands for the current folder: for "/bin:" (size
  // 5) start is 0, then 5, which gives ".", and the loop ends at 6.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string folder = end > start ? all.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    struct stat info {};
    // Folders can pass the X_OK test too, so only regular files count.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

FfmpegEncoder::~FfmpegEncoder() {
  if (input_ != nullptr) {
    std::fclose(input_);
    input_ = nullptr;
  }
  if (pid_ > 0) {
    // Still running: the capture failed, so its half-made output is of no use.
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

void FfmpegEncoder::Start(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw cli::Failure{"a pipe to ffmpeg: " + cli::ErrnoText(errno)};
  std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats",
                                   "-f", "yuv4mpegpipe", "-i", "pipe:0", "-an"};
  for (const std::string& a : VideoCodec(kind)) args.push_back(a);
  for (const std::string& a : ColourTags(kind)) args.push_back(a);
  const char* pixels = EncodedChroma(kind) == ChromaSampling::k444 ? "yuv444p" : "yuv420p";
  for (const char* a : {"-pix_fmt", pixels, "-f", "matroska", "-y"}) args.emplace_back(a);
  args.push_back(videoOnlyPath);
  try {
    pid_ = Spawn(args, fds[0], fds[1]);
  } catch (const cli::Failure&) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[0]);
  // With the read end closed on this side, writing fails once ffmpeg is gone instead of blocking
  // on a full pipe.
  input_ = ::fdopen(fds[1], "wb");
  if (input_ == nullptr) {
    // Saved because close may change errno. pid_ stays set, so the destructor stops the ffmpeg
    // already started.
    const int error = errno;
    ::close(fds[1]);
    throw cli::Failure{"a pipe to ffmpeg: " + cli::ErrnoText(error)};
  }
}

void FfmpegEncoder::Finish() {
  bool ok = true;
  int closeErrno = 0;
  if (input_ != nullptr) {
    // Closed before the wait: ffmpeg reads until its input ends, so in the other order both sides
    // would wait for each other.
    ok = std::fclose(input_) == 0;
    closeErrno = errno;
    input_ = nullptr;
  }
  if (pid_ > 0) {
    const pid_t pid = pid_;
    // Cleared first because Wait may throw, and the destructor must not signal a process already
    // reaped.
    pid_ = -1;
    Wait(pid, "encoding the video");
  }
  // Reported after the wait, so that a failure of ffmpeg itself, which can be what broke the pipe,
  // is thrown in its place.
  if (!ok) throw cli::Failure{"ffmpeg's input: " + cli::ErrnoText(closeErrno)};
}

void FfmpegEncoder::Mux(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath,
                        const std::string& wavPath, const std::string& outputPath) {
  std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin",
                                   "-i", videoOnlyPath, "-i", wavPath, "-map", "0:v:0", "-map", "1:a:0",
                                   "-c:v", "copy"};
  for (const std::string& a : AudioCodecAndFormat(kind)) args.push_back(a);
  args.emplace_back("-y");
  args.push_back(outputPath);
  Wait(Spawn(args, -1, -1), "adding the sound");
}
