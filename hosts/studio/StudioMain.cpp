// lumivo-studio [FOLDER] [--port N] [--no-browser]: serves the studio's page on
// 127.0.0.1, prints its address with the token, and opens a browser when there is a display.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "ArgumentReader.h"
#include "OptionTable.h"
#include "StudioServer.h"
#include "ThisModule.h"
#include "UsageError.h"

// Starts the studio from the command line: reads the options, fixes the folder, finds the page and
// the engine library, then binds the server and serves until a signal stops it. The order in main
// matters. Signals are blocked before any thread exists, and the folder is resolved before the
// working directory moves to the media. The address is printed only once Bind has given the real
// port. Errors travel as exceptions to main, which turns them into one line on stderr and an exit
// status.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace lumivo;

struct StudioOptions {
    std::string folder = ".";
    // Stays 0 unless --port is given, which asks Bind for a free port; --port itself refuses 0.
    int port = 0;
    bool browser = true;
    bool help = false;
};

// Built on the first call and shared by ReadOptions and the help text, so an option added here
// appears in both.
const host::OptionTable<StudioOptions>& Table() {
    static const host::OptionTable<StudioOptions> table = {
        {"Options:",
         {{"--port", nullptr, "N", "port on 127.0.0.1 (default: a free one)",
           [](StudioOptions& options, const std::string& flag, const std::string& value) {
               char* end = nullptr;
               const long port = std::strtol(value.c_str(), &end, 10);
               // strtol stops at the first character it cannot use, so "80a" leaves end on the a
               // and is refused. A number too large for long comes back as the largest long and
               // fails the range test.
               if (value.empty() || *end || port < 1 || port > 65535)
                   throw host::UsageError(flag + ": expected a port from 1 to 65535, got '" + value + "'");
               options.port = static_cast<int>(port);
           }},
          {"--no-browser", nullptr, nullptr, "only print the address",
           [](StudioOptions& options, const std::string&, const std::string&) { options.browser = false; }},
          {"--help", "-h", nullptr, "this help",
           [](StudioOptions& options, const std::string&, const std::string&) { options.help = true; }}}}};
    return table;
}

// Expects the arguments without the program's name. Whatever does not start with '-' is the
// folder, and a second one is an error rather than a silent replacement.
StudioOptions ReadOptions(const std::vector<std::string>& args) {
    StudioOptions options;
    bool folderGiven = false;
    host::ArgumentReader reader(args);
    while (reader.Next()) {
        const std::string& flag = reader.Flag();
        if (flag.rfind("-", 0) != 0) {
            if (folderGiven) throw host::UsageError("give one folder, not '" + flag + "' as well");
            options.folder = flag;
            folderGiven = true;
            continue;
        }
        const host::OptionRow<StudioOptions>* row = host::FindOption(Table(), flag);
        if (!row) throw host::UsageError("unknown option '" + flag + "' (see --help)");
        host::ReadOptionRow(*row, reader, options);
    }
    return options;
}

// The page, the schema and the media: installed beside the program, else the build tree's.
studio::StudioPlaces FindPlaces(const host::ModuleLayout& layout) {
    studio::StudioPlaces places;
    const fs::path installed = layout.directory / "../share/lumivo/studio";
    std::error_code error;
    // The page alone decides for both: the schema is taken from the same place without a test of
    // its own.
    if (fs::is_regular_file(installed / "index.html", error)) {
        places.page = fs::canonical(installed);
        places.schema = places.page / "effect.schema.json";
    } else {
        places.page = LUMIVO_STUDIO_SOURCE_PAGE;
        places.schema = LUMIVO_STUDIO_SOURCE_SCHEMA;
    }
    const std::vector<fs::path> media = host::MediaDirectories(layout);
    if (media.empty()) throw std::runtime_error("the installed images are missing");
    // Made absolute, as main changes into this directory later.
    places.media = fs::canonical(media.front());
    return places;
}

void OpenBrowser(const std::string& url) {
    // Without an X11 or Wayland display nothing is started; the printed address is enough.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    // Looks xdg-open up in PATH and does not wait for it. A failure is only reported, because the
    // server works without a browser.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        std::fprintf(stderr, "lumivo-studio: no browser could be opened; open the address above\n");
}

} // namespace

int main(int argc, char** argv) {
    // Signals are taken by one thread that stops the server; the others never see them.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // Has to come before the first thread starts, because threads inherit this mask. A thread with
    // the signals unblocked could take one by its default action, which ends the whole process.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    signal(SIGPIPE, SIG_IGN); // a client gone mid-frame is a failed write, not our end
    // An ignored SIGCHLD survives exec from the parent process, and children would then leave no
    // exit status to wait for.
    signal(SIGCHLD, SIG_DFL);
    try {
        const StudioOptions options = ReadOptions(std::vector<std::string>(argv + 1, argv + argc));
        // Answered before the folder, the images or the engine are looked for, so the help works
        // without them.
        if (options.help) {
            std::cout << "Usage: lumivo-studio [FOLDER] [--port N] [--no-browser]\n"
                         "Design an effect in the browser; descriptions are read and saved in FOLDER (default: .).\n\n"
                      << host::OptionTableHelp(Table());
            return 0;
        }
        // Must be built before the chdir below: the default "." means the directory the user
        // started in, and StudioFolder keeps it as an absolute path.
        const studio::StudioFolder folder(options.folder);
        const host::ModuleLayout layout = host::ThisModuleLayout(host::ExecutableDirectory());
        const studio::StudioPlaces places = FindPlaces(layout);
        const auto library = host::EngineLibrary::Find(host::EngineLibraryCandidates(layout));
        // The engine's media search starts from the working directory: from the installed
        // images, so that it finds those the studio checked (DescriptionImages.h) first.
        if (chdir(places.media.c_str()) != 0) throw std::runtime_error("cannot enter " + places.media.string());

        studio::StudioServer server(*library, folder, places);
        const int port = server.Bind(options.port);
        // Uses the port Bind returned, since options.port may be 0. The token travels as a query
        // parameter because a plain link cannot set a header.
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + server.Token();
        // std::endl flushes, so the address shows up at once even when the output is a pipe.
        std::cout << "Lumivo Studio on " << folder.Root().string() << "\n" << url << std::endl;
        if (options.browser) OpenBrowser(url);
        // Stops the server from an ordinary thread, free of the limits on what a signal handler
        // may call. sigwait needs these signals blocked, which the mask set at the start ensures.
        std::thread watcher([&server, stopping] {
            int signal = 0;
            sigwait(&stopping, &signal);
            server.Stop();
        });
        watcher.detach();
        // Holds the main thread while the server runs; returning from it ends the program with
        // status 0.
        server.Serve();
        return 0;
    } catch (const host::UsageError& error) {
        std::fprintf(stderr, "lumivo-studio: %s\n", error.what());
        // Status 2 marks a wrong command line, 1 below any other failure.
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumivo-studio: %s\n", error.what());
        return 1;
    }
}
