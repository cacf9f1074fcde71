// A script's effect: recipe, engine and the render into numpy's pixels.
#include "ScriptEffect.h"

#include <cstring>

#include "TransparentLayer.h"

namespace lumivo::python {
namespace {

bool SamePath(const EffectRecipe& a, const EffectRecipe& b) {
    if (a.pathSmooth != b.pathSmooth || a.path.size() != b.path.size()) return false;
    for (size_t i = 0; i < a.path.size(); ++i) {
        const LumivoPathKey &p = a.path[i], &q = b.path[i];
        if (p.Time != q.Time || p.X != q.X || p.Y != q.Y) return false;
    }
    return true;
}

} // namespace

ScriptEffect::ScriptEffect(const EngineSource& source, EffectRecipe recipe)
    : m_Source(source), m_Recipe(std::move(recipe)) {
    EnsureEngine();
}

EffectRecipe ScriptEffect::Recipe() const {
    std::lock_guard lock(m_Mutex);
    return m_Recipe;
}

void ScriptEffect::Change(const std::function<void(EffectRecipe&)>& edit) {
    std::lock_guard lock(m_Mutex);
    EffectRecipe changed = m_Recipe;
    edit(changed);
    const double duration = changed.duration;
    changed.duration = m_Recipe.duration;
    const bool sameSetUp = changed.preset == m_Recipe.preset && changed.width == m_Recipe.width &&
                           changed.height == m_Recipe.height && changed.count == m_Recipe.count &&
                           changed.particleSize == m_Recipe.particleSize && changed.position == m_Recipe.position &&
                           changed.textures == m_Recipe.textures && changed.aspect == m_Recipe.aspect &&
                           SamePath(changed, m_Recipe);
    changed.duration = duration;
    m_Recipe = std::move(changed);
    if (!sameSetUp) {
        m_Engine = {};
        m_Frame = {};
        m_Under = {};
    } else if (m_Engine.engine) {
        m_Engine.engine->SetDuration(m_Recipe.duration);
    }
}

PresetValues ScriptEffect::Preset() const {
    const EffectRecipe recipe = Recipe();
    return QueryPreset(*m_Source.library, recipe);
}

void ScriptEffect::EnsureEngine() {
    if (!m_Engine.engine) m_Engine = BringUpEngine(*m_Source.library, m_Recipe, m_Source.media);
}

uint8_t* ScriptEffect::Scratch(std::vector<uint8_t>& buffer) const {
    buffer.resize(size_t(m_Recipe.width) * size_t(m_Recipe.height) * 4);
    return buffer.data();
}

void ScriptEffect::Render(double seconds, const FrameBackground& background, const PixelView& target) {
    std::lock_guard lock(m_Mutex);
    // The caller described its arrays before it took the lock; another thread may have
    // changed the size since.
    const auto* under = std::get_if<PixelView>(&background);
    if (target.width != m_Recipe.width || target.height != m_Recipe.height ||
        (under && (under->width != m_Recipe.width || under->height != m_Recipe.height)))
        throw std::invalid_argument("the effect's size changed while the frame was being rendered");
    EnsureEngine();
    // A packed four-channel target is the engine's frame itself: no copy in or out, and
    // for RGBA one exchange of red and blue in place.
    const bool direct = target.Packed() && ChannelCount(target.order) == 4;
    uint8_t* frame = direct ? target.data : Scratch(m_Frame);
    const size_t pixels = size_t(m_Recipe.width) * size_t(m_Recipe.height);
    ILumivoEngine& engine = *m_Engine.engine;
    engine.SetOutputFrame(frame, m_Recipe.width, m_Recipe.height, 0);
    engine.SeekTo(seconds + m_Recipe.preroll);

    if (std::holds_alternative<std::monostate>(background)) {
        const bool rgbaInPlace = direct && target.order == ChannelOrder::Rgba;
        host::RenderLayer(engine, frame, pixels, m_Under, host::LayerSpace::Display,
                          rgbaInPlace ? host::ChannelOrder::Rgba : host::ChannelOrder::Bgra);
        if (!rgbaInPlace && !(direct && target.order == ChannelOrder::Bgra))
            CopyFromEngineFrame(frame, target, Alpha::AsRendered);
        return;
    }
    if (PutBackground(background, target, frame)) {
        // The engine's stored alpha is not coverage; over an opaque picture the result is
        // opaque, as the filter plugin gives it.
        engine.Render();
        CopyFromEngineFrame(frame, target, Alpha::Opaque);
    } else {
        // Where the picture is partly transparent, the particles' layer goes over it.
        host::RenderOverPicture(engine, frame, pixels, m_Under);
        if (!(direct && target.order == ChannelOrder::Bgra)) CopyFromEngineFrame(frame, target, Alpha::AsRendered);
    }
}

bool ScriptEffect::PutBackground(const FrameBackground& background, const PixelView& target, uint8_t* frame) {
    const int width = m_Recipe.width, height = m_Recipe.height;
    if (const auto* colour = std::get_if<Rgba8>(&background)) {
        FillEngineFrame(frame, width, height, *colour);
        return colour->a == 255;
    }
    const PixelView& under = std::get<PixelView>(background);
    const uint8_t* frameEnd = frame + size_t(width) * size_t(height) * 4;
    const bool same = under.data == target.data && under.rowStride == target.rowStride &&
                      under.pixelStride == target.pixelStride && under.channelStride == target.channelStride;
    if (frame == target.data && !same && MayOverlap(under, frame, frameEnd)) {
        // Another view of the target's own bytes: read it whole before the frame is written.
        uint8_t* copy = Scratch(m_Under);
        const bool opaque = CopyToEngineFrame(under, copy);
        std::memcpy(frame, copy, size_t(frameEnd - frame));
        return opaque;
    }
    return CopyToEngineFrame(under, frame);
}

} // namespace lumivo::python
