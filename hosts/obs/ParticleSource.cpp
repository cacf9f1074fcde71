// The source's callbacks. OBS calls update and get_properties on its UI thread and video_tick
// and video_render on its graphics thread; the settings pass between them under one lock.
#include "ParticleSource.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <graphics/graphics.h>

#include "FrameProducer.h"
#include "ModuleFiles.h"
#include "SourceSettings.h"

namespace lumivo::obs {
namespace {

// Costs and late frames go to OBS's log once a minute of frames while the source renders, and
// when it goes.
constexpr double kReportSeconds = 60.0;

// Update and Show only leave settings and flags under m_SettingsLock. Tick picks them up, turns
// them into a recipe and a clock for the producer, and Render takes the finished frame into a
// texture. Without an engine library m_Producer stays null, and Tick and Render do nothing.
class ParticleSource {
  public:
    ParticleSource(obs_data_t* data, obs_source_t* source) : m_Source(source) {
        if (const host::EngineLibrary* library = EngineLibraryForObs())
            m_Producer = std::make_unique<FrameProducer>(*library, ResolvePresetImage);
        else
            Log(LOG_ERROR, "the particle engine could not be loaded, the source draws nothing: " + LoadFailure());
        // Marks the settings as changed, so the first Tick sets the first recipe.
        Update(data);
    }

    ~ParticleSource() {
        // What the frames since the last report cost, so that a short session shows it too.
        if (m_Producer) Report(m_Clock.frameSeconds, true);
        // Joins the render thread; the report above still needs the producer.
        m_Producer.reset();
        if (m_Texture) {
            // Destroying a texture needs the graphics context, which this thread has to enter
            // first.
            obs_enter_graphics();
            gs_texture_destroy(m_Texture);
            obs_leave_graphics();
        }
    }

    // Doesn't touch the producer or the clock, which belong to the graphics thread; the next Tick
    // applies the change.
    void Update(obs_data_t* data) {
        std::lock_guard lock(m_SettingsLock);
        m_Settings = ReadSettings(data);
        m_SettingsChanged = true;
    }

    void Show() {
        std::lock_guard lock(m_SettingsLock);
        if (m_Settings.restartOnShow) m_RestartPending = true;
    }

    // The first reason found wins: unusable settings, then a failed bring-up, then a missing
    // library. Only when none applies does the status show the producer's figures.
    obs_properties_t* Properties() {
        std::string status;
        bool isError = true;
        {
            std::lock_guard lock(m_SettingsLock);
            status = m_Problem;
        }
        if (status.empty() && m_Producer) status = m_Producer->Error();
        if (status.empty() && !m_Producer) status = "The particle engine could not be loaded: " + LoadFailure();
        if (status.empty() && m_Producer) {
            isError = false;
            const ProducerStats stats = m_Producer->Stats();
            char text[160];
            std::snprintf(text, sizeof text, "%ux%u: %.1f ms per frame (worst %.1f ms), %llu late of %llu",
                          m_Width.load(), m_Height.load(), stats.meanCost * 1e3, stats.worstCost * 1e3,
                          static_cast<unsigned long long>(stats.late), static_cast<unsigned long long>(stats.rendered));
            status = text;
        }
        return MakeProperties(status, isError);
    }

    // The canvas size as of the last Tick, 0 before the first one that gets valid video
    // information.
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }

    void Tick(float seconds) {
        if (!m_Producer) return;
        obs_video_info video{};
        if (!obs_get_video_info(&video) || video.fps_num == 0 || video.base_width == 0 || video.base_height == 0)
            return;
        // The inverse of the frame rate: 30000/1001 frames a second gives 1001/30000, about 0.0334
        // s.
        const double frameSeconds = static_cast<double>(video.fps_den) / video.fps_num;
        const bool canvasChanged = video.base_width != m_Width || video.base_height != m_Height;
        m_Width = video.base_width;
        m_Height = video.base_height;
        m_Clock.frameSeconds = frameSeconds;

        // Whole frames: OBS ticks on its frame grid, so rounding keeps every frame's time exact.
        m_Frame += std::max<int64_t>(0, std::llround(seconds / frameSeconds));
        // Comes before Advance, so that a restart or a new speed reaches the producer with this
        // very frame.
        ApplySettings(canvasChanged, frameSeconds);
        m_Producer->SetPaused(!obs_source_showing(m_Source));
        m_Producer->Advance(m_Clock, m_Frame);
        Report(frameSeconds);
    }

    void Render(gs_effect_t* effect) {
        if (!m_Drawable || !m_Producer) return;
        // OBS may draw the source several times per tick, in more than one view; the frame is
        // taken and uploaded for the first draw only. If Take has nothing, the previous texture
        // stays on screen.
        if (m_Uploaded != m_Frame) {
            m_Uploaded = m_Frame;
            m_Producer->Take(m_Clock.epoch, m_Frame,
                             [this](const uint8_t* pixels, int width, int height) { Upload(pixels, width, height); });
        }
        if (!m_Texture) return;

        // Straight alpha, blended in linear light as the engine blends: exact over any picture
        // for the normal blend; into an empty target (a blending mode, a filter) it leaves the
        // premultiplied layer OBS expects of a source.
        const bool previous = gs_framebuffer_srgb_enabled();
        // This and the blend state are put back after the draw, since whatever OBS draws next
        // shares them.
        gs_enable_framebuffer_srgb(true);
        gs_blend_state_push();
        // Colour is weighted by alpha, alpha itself is not: a pixel with alpha 0.5 over an empty
        // target leaves half its colour and an alpha of 0.5. Using the colour factors for alpha
        // too would leave 0.25.
        gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
        gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), m_Texture);
        gs_draw_sprite(m_Texture, 0, m_TextureWidth, m_TextureHeight);
        gs_blend_state_pop();
        gs_enable_framebuffer_srgb(previous);
    }

  private:
    void Log(int level, const std::string& message) const {
        blog(level, "[lumivo-particles] '%s': %s", obs_source_get_name(m_Source), message.c_str());
    }

    // Takes what is pending in one go under the lock, then works on copies, so that Update is not
    // held up while a recipe is made. With nothing pending it only looks for a bring-up failure.
    void ApplySettings(bool canvasChanged, double frameSeconds) {
        SourceSettings settings;
        bool restart = false;
        {
            std::lock_guard lock(m_SettingsLock);
            if (!m_SettingsChanged && !canvasChanged && !m_RestartPending) return CheckBringUp();
            settings = m_Settings;
            restart = m_RestartPending;
            m_RestartPending = false;
            // A restart alone keeps the engine and its recipe; only the clock goes back to time 0.
            if (!m_SettingsChanged && !canvasChanged) return Restart(settings.speed * frameSeconds, 0.0);
            m_SettingsChanged = false;
        }
        std::string problem = CheckSettings(settings);
        if (problem.empty()) {
            try {
                // The library pointer is not null here: the producer exists only if the library
                // loaded, and Tick returns without one. A throw becomes the problem shown in the
                // properties.
                m_Producer->SetRecipe(MakeRecipe(*EngineLibraryForObs(), settings, m_Width, m_Height));
            } catch (const std::exception& error) {
                problem = error.what();
            }
        }
        if (!problem.empty()) {
            // Drops the old effect, so that the worker stops rendering something the settings no
            // longer describe.
            m_Producer->SetRecipe(std::nullopt);
            Log(LOG_WARNING, "the source draws nothing until this is mended: " + problem);
        }
        m_Drawable = problem.empty();
        // The new recipe may fail to come up as well, and that failure deserves its own log line.
        m_LoggedBringUp = false;
        {
            std::lock_guard lock(m_SettingsLock);
            m_Problem = problem;
        }
        // Effect time per OBS frame: speed 2 at 60 frames a second gives 2/60, about 0.033 s.
        const double step = settings.speed * frameSeconds;
        // A new speed carries on from the time reached; a restart starts from 0.
        if (restart || step != m_Clock.step) Restart(step, restart ? 0.0 : m_Clock.TimeOf(m_Frame));
        // SetRecipe has zeroed the producer's counts, so the baseline must follow; an older,
        // larger one would make the unsigned differences in Report wrap around.
        m_Stats = {};
        m_ReportFrame = m_Frame;
    }

    // Lays a new time line through the current frame. Going from speed 1 to 2 at frame 600, with
    // 10 s reached at 60 frames a second, puts frame 601 at about 10.033 s. The new epoch keeps
    // frames rendered for the old line from being shown.
    void Restart(double step, double time) {
        m_Clock.epoch += 1;
        m_Clock.baseFrame = m_Frame;
        m_Clock.baseTime = time;
        m_Clock.step = step;
    }

    // The engine's bring-up runs on the producer's thread; its failure is logged here, once.
    void CheckBringUp() {
        if (m_LoggedBringUp || !m_Drawable) return;
        const std::string error = m_Producer->Error();
        if (error.empty()) return;
        Log(LOG_WARNING, "the source draws nothing until this is mended: " + error);
        m_LoggedBringUp = true;
        m_Drawable = false;
    }

    void Report(double frameSeconds, bool now = false) {
        // At 60 frames a second a report is due after 3600 frames; the destructor passes now to
        // skip the wait.
        if (!now && static_cast<double>(m_Frame - m_ReportFrame) * frameSeconds < kReportSeconds) return;
        const ProducerStats stats = m_Producer->Stats();
        const uint64_t rendered = stats.rendered - m_Stats.rendered;
        // Nothing is logged when no frame was finished, as when the source was hidden, but the
        // baseline below still moves on.
        if (rendered > 0) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "%llu frames at %ux%u in %.0f s, %.2f ms per frame on average (worst %.2f ms), %llu late",
                          static_cast<unsigned long long>(rendered), m_Width.load(), m_Height.load(),
                          static_cast<double>(m_Frame - m_ReportFrame) * frameSeconds, stats.meanCost * 1e3,
                          stats.worstCost * 1e3, static_cast<unsigned long long>(stats.late - m_Stats.late));
            Log(LOG_INFO, text);
        }
        m_Stats = stats;
        m_ReportFrame = m_Frame;
    }

    // Called from within Take, while the slot is marked as in use, so the worker cannot overwrite
    // the pixels during the copy.
    void Upload(const uint8_t* pixels, int width, int height) {
        // A texture's size is fixed at creation, so a frame of another size, after a canvas
        // change, needs a new one.
        if (m_Texture && (m_TextureWidth != width || m_TextureHeight != height)) {
            gs_texture_destroy(m_Texture);
            m_Texture = nullptr;
        }
        if (!m_Texture) {
            m_Texture = gs_texture_create(width, height, GS_BGRA, 1, nullptr, GS_DYNAMIC);
            m_TextureWidth = width;
            m_TextureHeight = height;
        }
        // Creation can fail; Render then finds no texture and draws nothing. Rows are tightly
        // packed, 4 bytes per pixel.
        if (m_Texture) gs_texture_set_image(m_Texture, pixels, static_cast<uint32_t>(width) * 4, false);
    }

    obs_source_t* const m_Source;
    std::unique_ptr<FrameProducer> m_Producer;

    std::mutex m_SettingsLock;
    SourceSettings m_Settings;
    // This flag and the next are set by Update and Show and cleared by ApplySettings, all under
    // the lock.
    bool m_SettingsChanged = false;
    bool m_RestartPending = false;
    std::string m_Problem; // why the settings cannot be used

    // The graphics thread's own (the sizes are read by OBS from other threads too).
    std::atomic<uint32_t> m_Width{0}, m_Height{0};
    Clock m_Clock;
    // Counts OBS frames since the source was created and never goes back; restarts move the
    // clock's base instead.
    int64_t m_Frame = 0;
    // Starts at -1 so that frame 0 counts as not yet uploaded.
    int64_t m_Uploaded = -1;
    // False until a recipe has been set, and again once its bring-up is known to have failed.
    bool m_Drawable = false;
    bool m_LoggedBringUp = false;
    ProducerStats m_Stats; // at the last report
    int64_t m_ReportFrame = 0;
    gs_texture_t* m_Texture = nullptr;
    int m_TextureWidth = 0, m_TextureHeight = 0;
};

ParticleSource* Self(void* data) { return static_cast<ParticleSource*>(data); }

obs_source_info MakeInfo() {
    obs_source_info info{};
    info.id = "lumivo_particles";
    info.type = OBS_SOURCE_TYPE_INPUT;
    // The sRGB flag goes with Render, which samples and writes through sRGB conversion itself.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.get_name = [](void*) { return obs_module_text("LumivoParticles"); };
    info.create = [](obs_data_t* data, obs_source_t* source) -> void* {
        // OBS calls this through a C interface, which exceptions must not cross; a null result
        // reports the failure instead.
        try {
            return new ParticleSource(data, source);
        } catch (const std::exception& error) {
            blog(LOG_ERROR, "[lumivo-particles] the source could not be created: %s", error.what());
            return nullptr;
        }
    };
    info.destroy = [](void* data) { delete Self(data); };
    info.get_width = [](void* data) { return Self(data)->Width(); };
    info.get_height = [](void* data) { return Self(data)->Height(); };
    info.get_defaults = SetDefaults;
    // Without a source (OBS asking the type), the properties with no status.
    info.get_properties = [](void* data) { return data ? Self(data)->Properties() : MakeProperties("", false); };
    info.update = [](void* data, obs_data_t* settings) { Self(data)->Update(settings); };
    info.show = [](void* data) { Self(data)->Show(); };
    info.video_tick = [](void* data, float seconds) { Self(data)->Tick(seconds); };
    info.video_render = [](void* data, gs_effect_t* effect) { Self(data)->Render(effect); };
    info.icon_type = OBS_ICON_TYPE_CUSTOM;
    return info;
}

} // namespace

// Built on the first call and kept for the life of the module, so the reference stays valid.
const obs_source_info& ParticleSourceInfo() {
    static const obs_source_info info = MakeInfo();
    return info;
}

} // namespace lumivo::obs
