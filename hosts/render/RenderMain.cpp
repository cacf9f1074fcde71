// lumivo-render: renders a Lumivo effect over a background into PNG frames, a video or
// a contact sheet, loading the engine library the way a video editor does.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Background.h"
#include "ContactSheet.h"
#include "EffectSession.h"
#include "EngineLibrary.h"
#include "Errors.h"
#include "FrameWriters.h"
#include "Options.h"
#include "Presets.h"
#include "Progress.h"

namespace lumivo::render {
namespace {

// Turns the parsed command line into finished images or video. main hands the arguments to Run,
// which checks inputs and outputs, loads the engine once and passes it to RenderOutput,
// RenderSheet or both. RenderOutput drives one session frame by frame into a writer, while
// RenderSheet builds a grid of requests and leaves the rendering to RenderContactSheet. Both get
// their requests from MakeRequest, which works out the aspect from the frame size it is given.
// Failures travel as exceptions up to main, which turns them into exit codes.
EffectRequest MakeRequest(const RenderOptions& options, int preset, FrameSize frame,
                          const std::vector<std::wstring>& textures) {
    EffectRequest request;
    request.preset = preset;
    request.frame = frame;
    request.aspect = EffectiveAspect(options, frame);
    request.duration = options.duration;
    request.count = options.count;
    request.particleSize = options.particleSize;
    request.position = options.position;
    request.textures = textures;
    return request;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RenderOutput(const RenderOptions& options, const EngineLibrary& library,
                  const std::vector<std::wstring>& textures) {
    const auto started = std::chrono::steady_clock::now();
    const bool oneFrame = options.outputKind == OutputKind::Png;
    const ClipRange clip = EffectiveClip(options);
    const long long frames = oneFrame ? 1 : FrameCount(clip, options.fps);
    const auto background = CreateBackground(options.background, options.size, options.fps);
    EffectSession session(library, MakeRequest(options, options.preset, options.size, textures), options.quiet);
    // Created after the background and the session, so that a failure in either starts no encoder.
    const auto writer = CreateFrameWriter(options.output, options.outputKind, options.size, options.fps);

    // If a frame throws, the destructor erases the bar before main prints the error.
    Progress progress(std::string(PresetName(options.preset)), frames, !options.quiet);
    for (long long i = 0; i < frames; ++i) {
        // A single image has no clip position; options.time must hold a value when the kind is
        // Png.
        const double t = oneFrame ? *options.time : FrameTime(clip, options.fps, i);
        // The background goes in first because the effect is rendered over it in the same buffer.
        // Filling it for each frame also replaces the previous picture.
        background->Fill(session.Pixels(), t);
        session.Render(t);
        writer->Write(session.Pixels(), i);
        progress.Update(i + 1);
    }
    progress.Finish();
    // Comes before the success line, so an encoder that fails at the end throws instead of being
    // reported as written.
    writer->Finish();
    if (!options.quiet) {
        // A sequence is reported by its first and last file: 240 frames of f%04d.png give
        // f0000.png ... f0239.png.
        const std::string written =
            options.outputKind == OutputKind::PngSequence
                ? FormatFrameName(options.output, 0) + " ... " + FormatFrameName(options.output, frames - 1)
                : options.output;
        // The temporary strings behind c_str() live until the end of this statement, so moving
        // them out of it needs named copies.
        std::printf("wrote %s (%lld frame%s, %dx%d, %s, %.1f s)\n", written.c_str(), frames, frames == 1 ? "" : "s",
                    options.size.width, options.size.height,
                    oneFrame ? ("t = " + TimeLabel(*options.time)).c_str()
                             : (std::to_string(options.fps) + " fps").c_str(),
                    SecondsSince(started));
    }
}

void RenderSheet(const RenderOptions& options, const EngineLibrary& library,
                 const std::vector<std::wstring>& textures) {
    const auto started = std::chrono::steady_clock::now();
    SheetRequest request;
    // Each request is made for the cell, not the full frame, so an aspect that was not given
    // follows the cell's size.
    const FrameSize cell = EffectiveCell(options);
    if (options.allPresets) {
        for (int preset = 0; preset < kPresetCount; ++preset)
            request.rows.push_back(MakeRequest(options, preset, cell, textures));
    } else {
        request.rows.push_back(MakeRequest(options, options.preset, cell, textures));
    }
    request.times = SheetTimes(EffectiveClip(options), options.columns);
    request.background = options.background;
    request.fps = options.fps;
    // The whole sheet is rendered before WritePng is called, so a failed render writes no file.
    const Frame sheet = RenderContactSheet(library, request, options.quiet);
    WritePng(options.contactSheet, sheet);
    if (!options.quiet)
        std::printf("wrote %s (%zu x %zu frames of %dx%d, %.1f s)\n", options.contactSheet.c_str(), request.rows.size(),
                    request.times.size(), cell.width, cell.height, SecondsSince(started));
}

// Runs the checks that need no engine first, so a wrong name or an unusable output is reported
// before the library is loaded. Help returns ahead of them all.
int Run(const std::vector<std::string>& args) {
    const RenderOptions options = ParseOptions(args);
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    // Everything the user named is checked before the engine starts.
    std::vector<std::wstring> textures;
    for (const std::string& name : options.textures)
        textures.push_back(ResolveUserTexture(name));
    if (!options.output.empty()) CheckOutput(options.output, options.outputKind);
    if (!options.contactSheet.empty()) CheckOutput(options.contactSheet, OutputKind::Png);
    {
        // A tiny first frame proves that a picture or video can be decoded at all.
        Frame probe(FrameSize{2, 2});
        // Probes at the moment the output begins: options.time if given, otherwise the start of
        // the clip.
        const double first = options.time ? *options.time : EffectiveClip(options).start;
        CreateBackground(options.background, probe.size, options.fps)->Fill(probe, first);
    }

    const auto library = EngineLibrary::Load(options.library);
    // One run can produce both outputs. The library must live until both calls return, since they
    // use it by reference.
    if (!options.output.empty()) RenderOutput(options, *library, textures);
    if (!options.contactSheet.empty()) RenderSheet(options, *library, textures);
    return 0;
}

} // namespace
} // namespace lumivo::render

// Exit codes: 0 for success or help, 2 for a UsageError, 1 for other standard exceptions.
int main(int argc, char** argv) {
    using namespace lumivo::render;
    // A helper that exits early must give us a write error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lumivo-render: error: %s\nTry 'lumivo-render --help' for more information.\n",
                     error.what());
        return 2;
    } catch (const std::bad_alloc&) {
        // Must be caught ahead of std::exception, its base class, or this message would never be
        // used.
        std::fprintf(stderr, "lumivo-render: error: out of memory\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumivo-render: error: %s\n", error.what());
        return 1;
    }
}
