// lumivo-soak: renders many small frames through liblumivo.so loaded as a host loads
// it, with the parameters changing all the time, engines created and released and the
// library unloaded and loaded again, and prints resident memory and open descriptors
// at intervals. Both must stay flat: the exit status says whether they did.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EngineLibrary.h"
#include "ProcessFigures.h"
#include "ThisModule.h"

namespace {

using lumivo::host::EngineLibrary;

struct Options {
    long long Frames = 100000;
    int Width = 160, Height = 120;
    long long ReportEvery = 10000;
    long long EngineEvery = 1000;  // release the engine and create a new one
    long long ReloadEvery = 10000; // dlclose and dlopen the library
    long long MaxRssGrowthKiB = 8192;
    bool RequireUnmap = false; // fail when an unload leaves the library mapped
    std::string Library;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: lumivo-soak [--frames N] [--size WxH] [--report N] [--engine-every N]\n"
                 "                   [--reload-every N] [--max-rss-growth-kib N] [--require-unmap] [--library PATH]\n"
                 "Renders N frames (default 100000 at 160x120) with parameter churn, a new engine\n"
                 "every --engine-every frames and the library unloaded and loaded again every\n"
                 "--reload-every frames, and prints resident memory and open file descriptors\n"
                 "every --report frames. Exits 1 when descriptors changed after the first report,\n"
                 "when the peak resident memory of the later half of the reports exceeds that of\n"
                 "the earlier half by more than --max-rss-growth-kib (default 8192), or, with\n"
                 "--require-unmap, when an unload left the library mapped.\n");
}

// The file the shared search finds, named once so that every reload opens the same one.
std::string DefaultLibrary() {
    using namespace lumivo::host;
    const std::vector<std::string> candidates = EngineLibraryCandidates(ThisModuleLayout(ExecutableDirectory()));
    for (const std::string& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return candidates.back();
}

bool ParseOptions(int argc, char** argv, Options* o) {
    o->Library = DefaultLibrary();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return false;
        if (arg == "--require-unmap") {
            o->RequireUnmap = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        const long long number = std::strtoll(value, &end, 10);
        const bool isNumber = end != value && *end == '\0' && number > 0;
        if (arg == "--library")
            o->Library = value;
        else if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &o->Width, &o->Height) != 2 || o->Width < 1 || o->Height < 1) return false;
        } else if (!isNumber)
            return false;
        else if (arg == "--frames")
            o->Frames = number;
        else if (arg == "--report")
            o->ReportEvery = number;
        else if (arg == "--engine-every")
            o->EngineEvery = number;
        else if (arg == "--reload-every")
            o->ReloadEvery = number;
        else if (arg == "--max-rss-growth-kib")
            o->MaxRssGrowthKiB = number;
        else
            return false;
    }
    return true;
}

// A small deterministic generator: the same churn on every run.
class Churn {
  public:
    uint32_t Next() {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(m_State >> 33);
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    double Unit() { return Next() / 2147483648.0; }

  private:
    uint64_t m_State = 1;
};

const wchar_t* const kNames[] = {
    L"particle-2.bmp", L"particle-2.PNG", L"Jet2.png",     L"Jet_Smoke2.png", L"Gurgle.png",
    L"SNOW.png",       L"explosion.png",  L"darkspot.png", L"missing.png",    L""};

// One host's engine with the frame buffers it hands over.
class Host {
  public:
    explicit Host(const Options& o) {
        const int sizes[3][2] = {{o.Width, o.Height}, {o.Height, o.Width}, {o.Width / 2 + 1, o.Height / 2 + 1}};
        for (int i = 0; i < 3; ++i) {
            m_Sizes[i][0] = sizes[i][0];
            m_Sizes[i][1] = sizes[i][1];
            m_Frames[i].assign(size_t(sizes[i][0]) * sizes[i][1] * 4, 0x40);
        }
    }

    void Attach(ILumivoEngine& e, int which, bool withPixels) {
        e.SetOutputFrame(withPixels ? m_Frames[which].data() : nullptr, m_Sizes[which][0], m_Sizes[which][1], 0);
    }

    // Changes one thing the way a user editing the effect would.
    void Change(ILumivoEngine& e, Churn& churn) {
        switch (churn.Below(7)) {
        case 0:
            e.SetEffectType(churn.Below(7));
            break;
        case 1: {
            EffectSettings s;
            e.GetSettings(&s);
            s.ParticleCount = churn.Below(3000);
            s.Size = float(1 + churn.Below(30));
            s.PositionX = float(churn.Unit());
            s.PositionY = float(churn.Unit());
            s.TextureCount = 1 + churn.Below(3);
            s.Texture0 = kNames[churn.Below(10)];
            s.Texture1 = kNames[churn.Below(10)];
            s.Texture2 = kNames[churn.Below(10)];
            e.SetSettings(&s);
            break;
        }
        case 2: {
            const int ratios[4][2] = {{4, 3}, {16, 9}, {1, 1}, {9, 16}};
            const int r = churn.Below(4);
            e.SetAspectRatio(ratios[r][0], ratios[r][1]);
            break;
        }
        case 3: {
            const double durations[4] = {0.0, 5.0, 10.0, 30.0};
            e.SetDuration(durations[churn.Below(4)]);
            break;
        }
        case 4:
            Attach(e, churn.Below(3), churn.Below(4) != 0);
            break;
        case 5:
            e.Reset();
            break;
        case 6:
            m_Time = churn.Below(2) ? churn.Unit() * 120.0 : 3600.0 * (1 + churn.Below(24));
            break; // scrub
        }
    }

    // Playback: the next frame's time, then seek and render.
    void Frame(ILumivoEngine& e) {
        m_Time += 1.0 / 30.0;
        e.SeekTo(m_Time);
        e.Render();
    }

  private:
    int m_Sizes[3][2];
    std::vector<uint8_t> m_Frames[3];
    double m_Time = 0.0;
};

struct Figures {
    long long Frame;
    int64_t RssKiB;
    int64_t Descriptors;
};

Figures Report(long long frame, double seconds, long long loads, long long engines) {
    const Figures f{frame, lumivo::soak::ResidentKiB(), lumivo::soak::OpenDescriptors()};
    std::printf("%10lld %9.1f %8.0f %10lld %6lld %6lld %8lld\n", frame, seconds, seconds > 0 ? frame / seconds : 0.0,
                static_cast<long long>(f.RssKiB), static_cast<long long>(f.Descriptors), loads, engines);
    std::fflush(stdout);
    return f;
}

int Run(const Options& o) {
    std::printf("lumivo-soak: %lld frames at %dx%d, new engine every %lld, reload every %lld, library %s\n", o.Frames,
                o.Width, o.Height, o.EngineEvery, o.ReloadEvery, o.Library.c_str());
    std::printf("%10s %9s %8s %10s %6s %6s %8s\n", "frames", "seconds", "fps", "rss_kib", "fds", "loads", "engines");
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    Churn churn;
    Host host(o);
    long long loads = 0, engines = 0, unloads = 0;
    Figures first{};
    std::vector<Figures> reports; // every --report frames
    // Each load of the library renders its frames on a thread of its own that ends
    // before the unload, as a host's short-lived worker would: the thread's per-thread
    // objects in the library are gone by then, so the unload can unmap it.
    for (long long begin = 1; begin <= o.Frames; begin += o.ReloadEvery) {
        const long long end = std::min(o.Frames + 1, begin + o.ReloadEvery);
        auto library = EngineLibrary::Open(o.Library);
        ++loads;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                ILumivoEngine* engine = nullptr;
                const auto newEngine = [&] {
                    if (engine) library->Release(engine);
                    engine = library->Create();
                    if (!engine) throw std::runtime_error("GetLumivoEngine gave null");
                    ++engines;
                    host.Attach(*engine, 0, true);
                };
                newEngine();
                for (long long frame = begin; frame < end; ++frame) {
                    if (frame != begin && frame % o.EngineEvery == 0) newEngine();
                    if (frame % 25 == 0) host.Change(*engine, churn);
                    host.Frame(*engine);
                    if (frame == 1) first = Report(frame, elapsed(), loads, engines);
                    if (frame % o.ReportEvery == 0 || frame == o.Frames)
                        reports.push_back(Report(frame, elapsed(), loads, engines));
                }
                library->Release(engine);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure) std::rethrow_exception(failure);
        library.reset(); // dlclose with no engine and no rendering thread left
        if (!lumivo::soak::IsMapped("liblumivo.so")) ++unloads;
    }

    // Resident memory wanders with the allocator's per-thread arenas, so single readings
    // prove little: the peak of the later half of the reports is held against the peak
    // of the earlier half. Descriptors must not move at all after the first report.
    const Figures& warm = reports.front();
    const Figures& last = reports.back();
    const size_t half = (reports.size() + 1) / 2;
    int64_t earlierPeak = 0, laterPeak = 0;
    bool descriptorsSteady = true;
    for (size_t i = 0; i < reports.size(); ++i) {
        int64_t& peak = i < half ? earlierPeak : laterPeak;
        peak = std::max(peak, reports[i].RssKiB);
        descriptorsSteady = descriptorsSteady && reports[i].Descriptors == warm.Descriptors;
    }
    const int64_t growth = reports.size() > 1 ? laterPeak - earlierPeak : 0;
    std::printf("start (frame 1): rss %lld KiB, %lld fds; first report (frame %lld): rss %lld KiB, %lld fds; "
                "end (frame %lld): rss %lld KiB, %lld fds\n",
                static_cast<long long>(first.RssKiB), static_cast<long long>(first.Descriptors), warm.Frame,
                static_cast<long long>(warm.RssKiB), static_cast<long long>(warm.Descriptors), last.Frame,
                static_cast<long long>(last.RssKiB), static_cast<long long>(last.Descriptors));
    std::printf("peak rss %lld KiB in the earlier half of the reports, %lld KiB in the later half\n",
                static_cast<long long>(earlierPeak), static_cast<long long>(laterPeak));
    std::printf("the library was unmapped by %lld of %lld unloads\n", unloads, loads);
    const bool flat = descriptorsSteady && growth <= o.MaxRssGrowthKiB;
    const bool unmapped = !o.RequireUnmap || unloads == loads;
    std::printf("%s: resident memory peak %+lld KiB, descriptors %+lld since the first report\n",
                flat ? "flat" : "GREW", static_cast<long long>(growth),
                static_cast<long long>(last.Descriptors - warm.Descriptors));
    if (!unmapped) std::printf("FAILED: an unload left the library mapped\n");
    return flat && unmapped ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumivo-soak: error: %s\n", error.what());
        return 1;
    }
}
