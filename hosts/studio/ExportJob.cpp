// Renders frame by frame into ffmpeg's standard input (an argument list, never a shell)
// or into PNG files; the result appears under its name only once complete.
#include "ExportJob.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "FrameEncoders.h"

// Runs one export at a time on a worker thread and reports its progress. Start checks the request,
// resets the status and launches Run, which renders each frame, passes it to the encoder's pipe or
// to a PNG file, and records the outcome through Finish. m_Mutex guards m_Status, while m_Cancel
// and m_Done pass between the threads outside it. Video goes to a .part file that is renamed once
// the encoder has succeeded. A finished thread stays joinable until the next Start or the
// destructor joins it.
extern char** environ;

namespace lumivo::studio {
namespace fs = std::filesystem;

namespace {

// Without '/' and '.', the name stays one path component below exports/ and cannot bring its own
// extension.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

// ffmpeg reading B, G, R, A frames from a pipe. Returns its pid and the pipe's write end.
bool SpawnEncoder(const std::vector<std::string>& args, pid_t& pid, int& input) {
    int fds[2];
    // Close-on-exec keeps the write end out of the encoder. If it held a copy of that end, it
    // would never see the end of its own input.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The encoder's messages are dropped; Run judges it by the pipe writes and the exit status.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn
    // returns.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Searches PATH for the program. The result is an error number, with 0 for success, not -1 and
    // errno.
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (result != 0) {
        ::close(fds[1]);
        return false;
    }
    input = fds[1];
    return true;
}

// A pipe may take only part of a frame per call (1920x1080 is 8,294,400 bytes), so this loops
// until the rest is written.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ExportJob::ExportJob(const host::EngineLibrary& library, const StudioFolder& folder)
    : m_Library(library), m_Folder(folder) {}

// A joinable std::thread must not be destroyed. The cancel flag is read between frames, so the
// wait lasts until the current frame and the encoder are done.
ExportJob::~ExportJob() {
    m_Cancel = true;
    if (m_Thread.joinable()) m_Thread.join();
}

// Returns an empty string once the export has started, otherwise the reason it was refused. A
// refusal leaves the status of the previous export as it was.
std::string ExportJob::Start(const ExportRequest& request) {
    std::lock_guard lock(m_Mutex);
    if (m_Status.state == "running") return "an export is already running; cancel it or wait for it";
    if (request.format != "mp4" && request.format != "png" && request.format != "webm" && request.format != "mov")
        return "format: expected mp4, png, webm or mov";
    if (!PlainName(request.name)) return "name: expected 1 to 64 letters, digits, '-' or '_'";
    // The mp4 and webm encodings use 4:2:0 colour, which halves both dimensions, hence even sizes;
    // the rule covers all formats.
    if (request.width < 16 || request.height < 16 || request.width > 3840 || request.height > 2160 ||
        request.width % 2 || request.height % 2)
        return "size: expected an even width and height from 16x16 to 3840x2160";
    // Written as a negated range so that NaN, which fails each comparison, is refused too.
    if (!(request.seconds > 0 && request.seconds <= 600)) return "duration: expected 0 to 600 seconds";
    // Joining under the lock cannot deadlock: the state is no longer "running", so the old thread
    // has already been through Finish and takes the mutex no more. Keep Finish the last step of
    // Run.
    if (m_Thread.joinable()) m_Thread.join();
    const double fps = static_cast<double>(request.choice.fpsNumerator) / request.choice.fpsDenominator;
    m_Status = ExportStatus{};
    m_Status.state = "running";
    // Whole frames only: 10 s at 30000/1001 is 299.7, so 299. The small addend rescues products
    // just below a whole number, such as 0.29 * 100, and a very short clip still gets one frame.
    m_Status.total = std::max(1, static_cast<int>(std::floor(request.seconds * fps + 1e-9)));
    m_Cancel = false;
    m_Done = 0;
    // The thread gets its own copy of the request, so the caller's may go away.
    m_Thread = std::thread(&ExportJob::Run, this, request);
    return {};
}

ExportStatus ExportJob::Status() const {
    std::lock_guard lock(m_Mutex);
    ExportStatus status = m_Status;
    // While running, the live counter is newer than the stored status; afterwards the value kept
    // by Finish counts.
    if (status.state == "running") status.done = m_Done;
    return status;
}

// Sets all fields under one lock, so Status never returns a new state with an old file or message.
void ExportJob::Finish(const std::string& state, const std::string& file, const std::string& message) {
    std::lock_guard lock(m_Mutex);
    m_Status.state = state;
    m_Status.done = m_Done;
    m_Status.file = file;
    m_Status.message = message;
}

void ExportJob::Run(ExportRequest request) {
    int total;
    {
        std::lock_guard lock(m_Mutex);
        total = m_Status.total;
    }
    // These two formats keep transparency (yuva420p and argb below), so they take the effect
    // without a background.
    const bool layer = request.format == "webm" || request.format == "mov";
    // For the name "clip" this is exports/clip.mp4, or the directory exports/clip for PNG frames.
    const std::string relative = "exports/" + request.name + (request.format == "png" ? "" : "." + request.format);
    try {
        std::error_code error;
        const fs::path exports = m_Folder.Root() / "exports";
        if (fs::is_symlink(exports, error)) throw std::runtime_error("exports/ in the folder is a symbolic link");
        fs::create_directory(exports, error);
        const StudioFolder::Resolved target = m_Folder.Resolve(relative);
        if (!target.refusal.empty()) throw std::runtime_error(target.refusal);
        StudioEngine engine(m_Library, request.width, request.height, request.choice, m_Folder.Root().string());
        const double step = static_cast<double>(request.choice.fpsDenominator) / request.choice.fpsNumerator;
        // Stays -1 for PNG, which skips the encoder's shutdown below.
        pid_t pid = -1;
        int input = -1;
        // Lies beside the target, so the final rename stays within one directory and replaces an
        // older export in one step.
        const std::string partial = target.path.string() + ".part";
        if (request.format == "png") {
            fs::create_directory(target.path, error);
        } else {
            const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
            const std::string rate =
                std::to_string(request.choice.fpsNumerator) + "/" + std::to_string(request.choice.fpsDenominator);
            // Raw frames carry no header, so size, pixel order and rate must be stated ahead of
            // -i. The rate stays a fraction to keep values like 30000/1001 exact.
            std::vector<std::string> args = {"ffmpeg",   "-nostdin", "-loglevel", "error", "-f",         "rawvideo",
                                             "-pix_fmt", "bgra",     "-s",        size,    "-framerate", rate,
                                             "-i",       "pipe:0",   "-threads",  "1"};
            // Each branch names its container with -f, because the .part ending tells ffmpeg
            // nothing.
            if (request.format == "mp4")
                args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                                         "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                                         "-movflags", "+faststart", "-f", "mp4"});
            else if (request.format == "webm")
                args.insert(args.end(),
                            {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf", "24", "-f", "webm"});
            else
                args.insert(args.end(), {"-c:v", "qtrle", "-pix_fmt", "argb", "-f", "mov"});
            // -y replaces a leftover partial file without a question; standard input carries
            // frames and could not answer one.
            args.insert(args.end(), {"-y", partial});
            if (!SpawnEncoder(args, pid, input)) throw std::runtime_error("cannot start ffmpeg");
        }
        bool written = true;
        for (int frame = 0; frame < total && written && !m_Cancel; ++frame) {
            // Multiplying, rather than adding step each time, keeps rounding errors from building
            // up over a long clip.
            const double t = frame * step;
            if (layer) {
                engine.RenderLayer(t);
            } else {
                // Resets the buffer to opaque black: zeros throughout, then 255 in the alpha byte,
                // the fourth of each B, G, R, A pixel.
                std::fill(engine.Pixels().begin(), engine.Pixels().end(), uint8_t{0});
                for (size_t i = 3; i < engine.Pixels().size(); i += 4)
                    engine.Pixels()[i] = 255;
                engine.Render(t);
            }
            if (request.format == "png") {
                char file[32];
                // Zero-padded so that names sort in frame order: frame 12 is /000012.png.
                std::snprintf(file, sizeof file, "/%06d.png", frame);
                m_Folder.Write(relative + file, EncodePng(engine.Pixels().data(), request.width, request.height));
            } else {
                written = WriteAll(input, engine.Pixels().data(), engine.Pixels().size());
            }
            m_Done = frame + 1;
        }
        // The pipe must be closed before waitpid: the encoder finishes only at the end of its
        // input, and both sides would otherwise wait for each other.
        if (pid > 0) {
            ::close(input);
            int status = 0;
            waitpid(pid, &status, 0);
            const bool encoded = written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Both cases drop the partial file, but a cancel is not an error and so does not
            // throw.
            if (m_Cancel || !encoded) {
                fs::remove(partial, error);
                if (!m_Cancel) throw std::runtime_error("ffmpeg failed to encode the export");
            } else if (std::rename(partial.c_str(), target.path.c_str()) != 0) {
                throw std::runtime_error("cannot put the export in place");
            }
        }
        if (m_Cancel)
            Finish("cancelled", {}, {});
        else
            Finish("done", relative, {});
    } catch (const std::exception& failure) {
        // An exception leaving the thread function would end the process, so it becomes a status
        // message instead.
        Finish("failed", {}, failure.what());
    }
}

} // namespace lumivo::studio
