// lumivo-render: renders a Lumivo effect over a background into PNG frames, a video or
// a contact sheet, loading the engine library the way a video editor does.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Background.h"
#include "ContactSheet.h"
#include "EffectSession.h"
#include "Errors.h"
#include "FrameWriters.h"
#include "HostPaths.h"
#include "Interrupts.h"
#include "JoinFrames.h"
#include "Options.h"
#include "OutputFiles.h"
#include "PngFingerprint.h"
#include "PngOutput.h"
#include "Presets.h"
#include "Progress.h"
#include "SettingsFingerprint.h"
#include "Usage.h"
#include "VideoProbe.h"

namespace lumivo::cli {
namespace {

// The effect as the engine is to be set up for it; textures as ResolveUserTexture gives them.
host::EngineRecipe MakeRecipe(const RenderOptions& options, int preset, FrameSize frame,
                              const std::vector<std::wstring>& textures) {
    host::EngineRecipe recipe;
    recipe.preset = preset;
    recipe.width = frame.width;
    recipe.height = frame.height;
    const Ratio aspect = EffectiveAspect(options, frame);
    recipe.aspect = {aspect.x, aspect.y};
    recipe.duration = options.duration;
    recipe.count = options.count;
    recipe.particleSize = options.particleSize;
    recipe.position = options.position;
    recipe.path = options.path;
    recipe.pathSmooth = options.pathSmooth;
    recipe.textures = textures;
    return recipe;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RenderOutput(const RenderOptions& options, const EngineLibrary& library,
                  const std::vector<std::wstring>& textures) {
    const auto started = std::chrono::steady_clock::now();
    const bool oneFrame = options.outputKind == OutputKind::Png;
    const ClipRange clip = EffectiveClip(options);
    const FrameRange range = oneFrame ? FrameRange{0, 0} : PieceRange(options.pieces, FrameCount(clip, options.fps));
    const bool sequence = options.outputKind == OutputKind::PngSequence;
    const long long number = options.pieces.startNumber;
    const auto background =
        options.transparent ? nullptr : CreateBackground(options.background, options.size, options.fps);
    EffectSession session(library, MakeRecipe(options, options.preset, options.size, textures), options.quiet,
                          options.preroll);
    // Every frame of a sequence says what made it, so that any later --skip-existing can tell.
    const std::string fingerprint = sequence ? SettingsFingerprint(options, library.Path()) : "";
    const auto writer = CreateFrameWriter(options, fingerprint);

    Progress progress(std::string(PresetName(options.preset)), range.Count(), !options.quiet);
    long long present = 0, stale = 0;
    for (long long i = range.first; i <= range.last; ++i) {
        // Frames are written whole under their final name, so a present file is a finished
        // one; its fingerprint says whether these settings made it.
        const std::string name = FormatFrameName(options.output, i + number);
        const bool there = options.pieces.skipExisting && std::filesystem::is_regular_file(name);
        const bool kept = there && ReadPngFingerprint(name) == fingerprint;
        if (there && !kept && stale++ == 0)
            std::fprintf(stderr,
                         "lumivo-render: note: %s was made with other settings; rendering it again, and every "
                         "such frame\n",
                         name.c_str());
        if (kept) {
            ++present;
        } else {
            const double t = oneFrame ? *options.time : FrameTime(clip, options.fps, i);
            if (background) {
                background->Fill(session.Pixels(), t);
                session.Render(t);
            } else {
                session.RenderLayer(t);
            }
            writer->Write(session.Pixels(), i + number);
        }
        progress.Update(i - range.first + 1);
        StopIfInterrupted(!sequence          ? "nothing written to " + options.output
                          : i == range.first ? "no frame of " + options.output + " was written"
                                             : "frames " + FormatFrameName(options.output, range.first + number) +
                                                   " to " + FormatFrameName(options.output, i + number) +
                                                   " are complete; the rest were not written");
    }
    progress.Finish();
    writer->Finish();
    if (!options.quiet) {
        const long long frames = range.Count();
        const std::string written = !sequence     ? options.output
                                    : frames == 0 ? "nothing (this piece has no frames)"
                                                  : FormatFrameName(options.output, range.first + number) + " ... " +
                                                        FormatFrameName(options.output, range.last + number);
        const std::string skipped =
            (present ? ", " + std::to_string(present) + " were already there" : "") +
            (stale ? ", " + std::to_string(stale) + " made with other settings rendered again" : "");
        std::printf("wrote %s (%lld frame%s%s, %dx%d, %s) in %.1f s\n", written.c_str(), frames, frames == 1 ? "" : "s",
                    skipped.c_str(), options.size.width, options.size.height,
                    oneFrame ? ("t = " + TimeLabel(*options.time)).c_str() : (options.fps.Text() + " fps").c_str(),
                    SecondsSince(started));
    }
}

void RenderSheet(const RenderOptions& options, const EngineLibrary& library,
                 const std::vector<std::wstring>& textures) {
    const auto started = std::chrono::steady_clock::now();
    SheetRequest request;
    const FrameSize cell = EffectiveCell(options);
    if (options.allPresets) {
        for (int preset = 0; preset < kPresetCount; ++preset)
            request.rows.push_back(MakeRecipe(options, preset, cell, textures));
    } else {
        request.rows.push_back(MakeRecipe(options, options.preset, cell, textures));
    }
    request.times = SheetTimes(EffectiveClip(options), options.columns);
    request.background = options.background;
    request.fps = options.fps;
    request.preroll = options.preroll;
    const Frame sheet = RenderContactSheet(library, request, options.quiet);
    WritePng(options.contactSheet, sheet);
    if (!options.quiet)
        std::printf("wrote %s (%zu x %zu frames of %dx%d) in %.1f s\n", options.contactSheet.c_str(),
                    request.rows.size(), request.times.size(), cell.width, cell.height, SecondsSince(started));
}

// Every file the render reads, and every file it would write.
std::vector<std::string> InputFiles(const RenderOptions& options) {
    std::vector<std::string> inputs = options.textures;
    if (!options.transparent) inputs.push_back(options.background);
    if (!options.library.empty()) inputs.push_back(options.library);
    return inputs;
}

std::vector<std::string> OutputFiles(const RenderOptions& options) {
    std::vector<std::string> outputs;
    if (!options.contactSheet.empty()) outputs.push_back(options.contactSheet);
    if (options.outputKind == OutputKind::PngSequence) {
        const ClipRange clip = EffectiveClip(options);
        const FrameRange range = PieceRange(options.pieces, FrameCount(clip, options.fps));
        for (long long i = range.first; i <= range.last; ++i)
            outputs.push_back(FormatFrameName(options.output, i + options.pieces.startNumber));
    } else if (!options.output.empty()) {
        outputs.push_back(options.output);
    }
    return outputs;
}

// A clip that runs past the end of its background video shows the video's last frame
// there: said once, since a frozen picture looks like a fault.
void NoteFrozenBackground(const RenderOptions& options) {
    if (options.quiet || !options.backgroundEnd || options.output.empty() || options.outputKind == OutputKind::Png)
        return;
    const ClipRange clip = EffectiveClip(options);
    const double lastFrame = FrameTime(clip, options.fps, FrameCount(clip, options.fps) - 1);
    if (lastFrame < *options.backgroundEnd) return;
    std::fprintf(stderr, "lumivo-render: note: the background %s ends at %s; until --end %s its last frame stays\n",
                 options.background.c_str(), TimeLabel(*options.backgroundEnd).c_str(), TimeLabel(clip.end).c_str());
}

// Everything the user named is checked before the engine starts: a file that cannot be
// used is refused as a bad argument is. Returns the textures as the engine takes them.
std::vector<std::wstring> CheckInputs(RenderOptions& options) {
    try {
        CheckOptions(options, ProbeVideoBackground(options));
        std::vector<std::wstring> textures;
        for (const std::string& name : options.textures)
            textures.push_back(ResolveUserTexture(name));
        if (!options.output.empty()) {
            CheckOutput(options.output, options.outputKind);
            CheckEncoderPresent(options);
        }
        if (!options.contactSheet.empty()) CheckOutput(options.contactSheet, OutputKind::Png);
        RefuseInputsAsOutputs(OutputFiles(options), InputFiles(options));
        if (!options.transparent) {
            // A tiny first frame proves that a picture or video can be decoded at all.
            Frame probe(FrameSize{2, 2});
            const double first = options.time ? *options.time : EffectiveClip(options).start;
            CreateBackground(options.background, probe.size, options.fps)->Fill(probe, first);
        }
        return textures;
    } catch (const InputError&) {
        throw;
    } catch (const RenderError& error) {
        throw InputError(error.what());
    }
}

int Run(const std::vector<std::string>& args) {
    RenderOptions options = ReadOptions(args);
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    const std::vector<std::wstring> textures = CheckInputs(options);
    NoteFrozenBackground(options);

    if (options.printFingerprint) {
        std::printf("%s\n", SettingsFingerprint(options, LoadEngineLibrary(options.library)->Path()).c_str());
        return 0;
    }
    if (!options.pieces.encodeFrames.empty()) {
        JoinFrames(options);
        return 0;
    }
    const auto library = LoadEngineLibrary(options.library);
    if (!options.output.empty()) RenderOutput(options, *library, textures);
    if (!options.contactSheet.empty()) RenderSheet(options, *library, textures);
    return 0;
}

// One line for the failure; a bad command line (exit 2) adds a pointer to --help, an input
// that cannot be used (exit 2 too) does not: the file is to be fixed, not the options.
int ReportError(const std::exception& error) {
    if (dynamic_cast<const UsageError*>(&error)) {
        std::fprintf(stderr, "lumivo-render: error: %s\nTry 'lumivo-render --help' for more information.\n",
                     error.what());
        return 2;
    }
    if (dynamic_cast<const InputError*>(&error)) {
        std::fprintf(stderr, "lumivo-render: error: %s\n", error.what());
        return 2;
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        std::fprintf(stderr, "lumivo-render: error: out of memory\n");
        return 1;
    }
    std::fprintf(stderr, "lumivo-render: error: %s\n", error.what());
    return 1;
}

} // namespace
} // namespace lumivo::cli

int main(int argc, char** argv) {
    using namespace lumivo::cli;
    // A helper that exits early must give us a write error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    CatchInterrupts();
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Interrupted& interrupted) {
        std::fprintf(stderr, "lumivo-render: interrupted: %s\n", interrupted.what());
        return 128 + interrupted.Signal();
    } catch (const std::exception& error) {
        // A signal that cut a helper short (ffprobe, the decoder) shows as its failure.
        if (const int signal = InterruptSignal()) {
            std::fprintf(stderr, "lumivo-render: interrupted: nothing written\n");
            return 128 + signal;
        }
        return ReportError(error);
    }
}
