// Evaluation of a described effect at one time. Each particle is an identity (a hash of
// seed, emitter and birth index, burst or parent), a birth time and a birth state;
// everything else is a function of those and the time. Random numbers come from the
// identity only (CounterHash.h), so that no particle depends on another or on the order
// of evaluation.
#include "describe/DescribedEffect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unordered_map>

#include "describe/CounterHash.h"
#include "describe/Curves.h"
#include "describe/EmissionSchedule.h"
#include "describe/ParticleMotion.h"
#include "programs/EmitterPath.h"

namespace lumivo::describe {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Host times are taken on a grid of 2^-20 s, so that t and t + a loop's duration name
// exactly the same moment of the loop.
constexpr double kTimeQuantum = 1.0 / 1048576.0;
// The fractional birth index of copy r of a scaled-up emitter (golden-ratio steps).
constexpr double kCopyStep = 0.6180339887498949;

// What each random number of a particle is for.
enum Channel : uint32_t {
    kThin,
    kLife,
    kSpeed,
    kAngle,
    kShapeU,
    kShapeV,
    kSize,
    kRed,
    kGreen,
    kBlue,
    kRotation,
    kSpin,
    kImage,
};

double Quantised(double t) { return std::nearbyint(t / kTimeQuantum) * kTimeQuantum; }

} // namespace

struct DescribedEffect::Birth {
    uint64_t Id = 0;
    double Time = 0.0;
    double End = std::numeric_limits<double>::infinity(); // when a newer birth takes its place
    float Life = 1.0f;
    Motion Start;
};

struct DescribedEffect::Emitter {
    const EmitterDescription* D = nullptr;
    uint32_t Index = 0;
    uint64_t Root = 0; // the emitter's identity
    Forces F;
    EmissionSchedule Schedule;
    std::vector<uint32_t> Parents; // emitters whose particles release this one's at death
    float MaxLife = 0.0f;
    struct Kept {
        int64_t Tick;
        Motion State;
    };
    std::unordered_map<uint64_t, Kept> Cache;
    // Deaths of this emitter's particles that release a sub-emitter's, found so far; an
    // entry not asked for by the latest evaluation is dropped after it.
    struct Death {
        double Time;
        Motion State;
        uint64_t Used;
    };
    mutable std::unordered_map<uint64_t, Death> Deaths;
    Emitter(const EmitterDescription& d, double loop) : D(&d), Schedule(d.Rate, loop) {}
};

DescribedEffect::DescribedEffect(EffectDescription description, EffectLayout layout)
    : m_Description(std::move(description)), m_Layout(std::move(layout)) {
    if (m_Description.Seamless && m_Layout.Duration > 0.0)
        m_LoopSeconds = std::max(Quantised(m_Layout.Duration), kTimeQuantum);
    // The host's path replaces the description's own.
    if (!m_Layout.Path.empty()) {
        m_Path = m_Layout.Path;
        m_PathInterpolation = m_Layout.PathInterpolation;
    } else {
        for (const PathPoint& p : m_Description.Path)
            m_Path.push_back(PathKey{p.Time, p.X, p.Y});
        m_PathInterpolation = m_Description.SmoothPath ? kPathSmooth : kPathLinear;
    }
    for (uint32_t i = 0; i < m_Description.Emitters.size(); ++i) {
        auto e = std::make_unique<Emitter>(m_Description.Emitters[i], m_LoopSeconds);
        e->Index = i;
        e->Root = Combine(Combine(m_Description.Seed, 0x656D6974ull), i);
        e->F = MakeForces(*e->D, m_Layout.Aspect, m_Description.Seed, i);
        e->MaxLife = e->D->Life[1];
        m_Emitters.push_back(std::move(e));
    }
    for (uint32_t i = 0; i < m_Emitters.size(); ++i) {
        const int32_t target = m_Emitters[i]->D->Death.Emitter;
        if (target >= 0) m_Emitters[size_t(target)]->Parents.push_back(i);
    }
}

DescribedEffect::~DescribedEffect() = default;

namespace {

struct Origin {
    float X, Y, VX, VY; // simulation space; velocity per second
};

} // namespace

// Where the emitter is at time t, in simulation space, and how fast it moves there.
static Origin OriginAt(const EffectLayout& layout, const EffectDescription& d, const std::vector<PathKey>& keys,
                       uint32_t interpolation, double loop, double t) {
    const auto at = [&](double s, float* x, float* y) {
        Vec2 f = layout.MovesOrigin ? layout.Origin : d.Origin;
        if (!keys.empty()) {
            // In a seamless loop the path repeats too, so births before 0 follow its end.
            if (loop > 0.0) s -= std::floor(s / loop) * loop;
            const PathView path{keys.data(), static_cast<uint32_t>(keys.size()), interpolation, 0.0f, 0.0f};
            PathPositionAt(path, s, &f[0], &f[1]);
        }
        *x = f[0] * layout.Aspect;
        *y = 1.0f - f[1];
    };
    Origin o{};
    at(t, &o.X, &o.Y);
    if (!keys.empty()) {
        const double h = 1.0 / double(kTicksPerSecond);
        float x0, y0, x1, y1;
        at(t - h, &x0, &y0);
        at(t + h, &x1, &y1);
        o.VX = static_cast<float>((double(x1) - x0) / (2.0 * h));
        o.VY = static_cast<float>((double(y1) - y0) / (2.0 * h));
    }
    return o;
}

// A particle's state at birth: its place on the emitter's shape and its launch.
static Motion BirthMotion(const EmitterDescription& e, float aspect, uint64_t id, float x, float y, float vx,
                          float vy) {
    const float u = Uniform(id, kShapeU), v = Uniform(id, kShapeV);
    x += e.Offset[0] * aspect;
    y -= e.Offset[1];
    switch (e.EmitShape.Kind) {
    case ShapeKind::Point:
        break;
    case ShapeKind::Line:
        x += u * e.EmitShape.To[0] * aspect;
        y -= u * e.EmitShape.To[1];
        break;
    case ShapeKind::Rect:
        x += (u - 0.5f) * e.EmitShape.Size[0];
        y += (v - 0.5f) * e.EmitShape.Size[1];
        break;
    case ShapeKind::Image: {
        // One of the image's emitting pixels, anywhere within it.
        const std::vector<Vec2>& points = e.EmitShape.Points;
        if (points.empty()) break;
        const size_t k = std::min(size_t(u * float(points.size())), points.size() - 1);
        x += (points[k][0] - 0.5f) * e.EmitShape.Size[0];
        y += (0.5f - points[k][1]) * e.EmitShape.Size[1];
        break;
    }
    case ShapeKind::Circle: {
        const double angle = 2.0 * kPi * u;
        const float r = e.EmitShape.Edge ? e.EmitShape.Radius : e.EmitShape.Radius * std::sqrt(v);
        x += r * static_cast<float>(std::cos(angle));
        y += r * static_cast<float>(std::sin(angle));
        break;
    }
    }
    const double angle = (double(e.Direction) + (double(Uniform(id, kAngle)) - 0.5) * e.Spread) * kPi / 180.0;
    const float speed = Between(id, kSpeed, e.Speed[0], e.Speed[1]);
    Motion m;
    m.X = x;
    m.Y = y;
    m.VX = speed * static_cast<float>(std::cos(angle)) + vx;
    m.VY = speed * static_cast<float>(std::sin(angle)) + vy;
    return m;
}

void DescribedEffect::Enumerate(uint32_t index, double lo, double hi, bool livingAtEnd, std::vector<Birth>* out) const {
    const Emitter& e = *m_Emitters[index];
    const EmitterDescription& d = *e.D;
    const double scale = std::max(0.0, m_Layout.CountScale);
    const auto born = [&](uint64_t id, double t, double end) {
        Birth b;
        b.Id = id;
        b.Time = t;
        b.End = end;
        b.Life = Between(id, kLife, d.Life[0], d.Life[1]);
        const Origin o = OriginAt(m_Layout, m_Description, m_Path, m_PathInterpolation, m_LoopSeconds, t);
        b.Start = BirthMotion(d, m_Layout.Aspect, id, o.X, o.Y, d.InheritVelocity * o.VX, d.InheritVelocity * o.VY);
        out->push_back(b);
    };
    // Continuous births: copy 0 is the description's own schedule; a count scaled by c
    // keeps copy r's particle where r + its thinning number < c, so a smaller count keeps
    // a subset of the same particles.
    if (e.Schedule.Emits() && scale > 0.0) {
        const EmissionSchedule& s = e.Schedule;
        const int64_t copies = static_cast<int64_t>(std::ceil(scale));
        const int64_t perCycle = s.PerCycle();
        for (int64_t r = 0; r < copies; ++r) {
            const double phase = r == 0 ? 0.0 : std::fmod(double(r) * kCopyStep, 1.0);
            const double last = std::floor(s.IndexAt(hi) - 0.5 - phase);
            // Birth g ends when birth g + max_particles comes: for the particles living at hi,
            // older births need no look.
            double first = std::floor(s.IndexAt(lo) - 0.5 - phase);
            if (livingAtEnd) first = std::max(first, last - double(d.MaxParticles) + 1.0);
            for (double g = std::max(first, s.Loops() ? first : 0.0); g <= last; g += 1.0) {
                const double t = s.TimeAt(g + 0.5 + phase);
                if (t < lo || t > hi) continue;
                const int64_t index = static_cast<int64_t>(g);
                const int64_t identity = s.Loops() ? ((index % perCycle) + perCycle) % perCycle : index;
                const uint64_t id = Combine(Combine(Combine(e.Root, 0xC0), uint64_t(identity)), uint64_t(r));
                if (!(double(r) + Uniform(id, kThin) < scale)) continue;
                born(id, t, s.TimeAt(g + double(d.MaxParticles) + 0.5 + phase));
            }
        }
    }
    // Bursts: burst b's particle i exists while i is below the scaled count.
    for (size_t b = 0; b < d.Bursts.size(); ++b) {
        const auto [at, count] = d.Bursts[b];
        const int64_t scaled = std::llround(double(count) * scale);
        const auto burst = [&](double t) {
            if (t < lo || t > hi) return;
            const uint64_t root = Combine(Combine(e.Root, 0xB1), b);
            for (int64_t i = 0; i < scaled; ++i)
                born(Combine(root, uint64_t(i)), t, std::numeric_limits<double>::infinity());
        };
        if (m_LoopSeconds > 0.0) {
            if (at >= m_LoopSeconds) continue;
            for (double c = std::floor((lo - at) / m_LoopSeconds); c <= std::floor((hi - at) / m_LoopSeconds); c += 1.0)
                burst(at + c * m_LoopSeconds);
        } else {
            burst(at);
        }
    }
    AddChildren(index, lo, hi, out);
}

void DescribedEffect::AddChildren(uint32_t index, double lo, double hi, std::vector<Birth>* out) const {
    const Emitter& e = *m_Emitters[index];
    const double scale = std::max(0.0, m_Layout.CountScale);
    for (uint32_t p : e.Parents) {
        const Emitter& parent = *m_Emitters[p];
        const OnDeath& death = parent.D->Death;
        std::vector<Birth> parents;
        Enumerate(p, lo - parent.MaxLife, hi, false, &parents);
        const int64_t count = std::llround(double(death.Count) * scale);
        for (const Birth& b : parents) {
            if (b.Time + b.Life > b.End) continue; // replaced by a newer particle: no death of its own
            // The parent's death (the end of its life, or the grid tick it fell below the
            // line) is a function of the parent alone: found once, kept while it matters.
            auto memo = parent.Deaths.find(b.Id);
            if (memo == parent.Deaths.end()) {
                Emitter::Death found{b.Time + b.Life, {}, 0};
                const int64_t first = TickAtOrBefore(b.Time) + 1;
                const int64_t last = TickAtOrBefore(found.Time);
                int64_t died = 0;
                Motion m = AdvanceTicks(parent.F, b.Start, b.Time, first, last, &died);
                if (m.Dead)
                    found.Time = TickTime(died);
                else
                    m = PartialTo(parent.F, m, last >= first ? TickTime(last) : b.Time, found.Time);
                found.State = m;
                memo = parent.Deaths.emplace(b.Id, found).first;
            }
            memo->second.Used = m_Generation;
            const double end = memo->second.Time;
            const Motion m = memo->second.State;
            if (end < lo || end > hi) continue;
            for (int64_t c = 0; c < count; ++c) {
                Birth child;
                child.Id = Combine(Combine(b.Id, 0xD1), uint64_t(c));
                child.Time = end;
                child.Life = Between(child.Id, kLife, e.D->Life[0], e.D->Life[1]);
                Motion start = BirthMotion(*e.D, m_Layout.Aspect, child.Id, m.X, m.Y, death.InheritVelocity * m.VX,
                                           death.InheritVelocity * m.VY);
                // Born where the parent died, whatever the child emitter's own shape and offset.
                start.X = m.X;
                start.Y = m.Y;
                child.Start = start;
                out->push_back(child);
            }
        }
    }
}

namespace {

// A living particle's states: at the frame's time, the grid state kept for playback,
// and for a trail its states at earlier times, oldest first.
struct Evaluated {
    bool Alive = false;
    Motion Now;
    int64_t KeptTick = -1;
    Motion Kept;
    std::vector<std::pair<double, Motion>> Trail;
};

} // namespace

// One sprite of a particle at a time `when`, with an extra opacity factor (a trail's fade).
static bool MakeSprite(const EmitterDescription& d, uint64_t id, double born, float life, const Motion& m, double when,
                       float sizeScale, float opacity, DescribedSprite* out) {
    const float age = static_cast<float>(when - born);
    const float u = std::clamp(age / life, 0.0f, 1.0f);
    const float sizeFactor = 1.0f + d.SizeRandom * (2.0f * Uniform(id, kSize) - 1.0f);
    const float size = CurveAt(d.Size, u) * sizeFactor * sizeScale;
    const float alpha = CurveAt(d.Opacity, u) * opacity;
    if (!(size > 0.0f) || !(alpha > 0.0f)) return false;
    const Rgb c = CurveAt(d.Color, u);
    const float r = c[0] * (1.0f - d.ColorRandom * Uniform(id, kRed));
    const float g = c[1] * (1.0f - d.ColorRandom * Uniform(id, kGreen));
    const float b = c[2] * (1.0f - d.ColorRandom * Uniform(id, kBlue));
    float half = 0.5f * size, along = half;
    double angle;
    if (d.Stretch > 0.0f) {
        // A streak along the velocity: its length grows with the distance flown in `stretch` seconds.
        const float speed = std::sqrt(m.VX * m.VX + m.VY * m.VY);
        along = half + 0.5f * d.Stretch * speed;
        angle = speed > 0.0f ? std::atan2(double(m.VY), double(m.VX)) : 0.0;
    } else {
        const float degrees =
            Between(id, kRotation, d.Rotation[0], d.Rotation[1]) + Between(id, kSpin, d.Spin[0], d.Spin[1]) * age;
        angle = double(degrees) * kPi / 180.0;
    }
    const float cs = static_cast<float>(std::cos(angle)), sn = static_cast<float>(std::sin(angle));
    out->Center = {m.X, m.Y, 0.0f, 0.0f};
    out->Axes = {cs * along, sn * along, -sn * half, cs * half};
    out->Color = {r, g, b, alpha};
    out->Texcoords = {0.0f, 0.0f, 1.0f, 1.0f};
    out->Image = {0.0f, 0.0f, 0.0f, 0.0f};
    if (d.FlipBook.Present) {
        const Sheet& sheet = d.FlipBook;
        int32_t frame = sheet.Fps > 0.0f
                            ? static_cast<int32_t>(std::fmod(std::floor(double(age) * sheet.Fps), double(sheet.Frames)))
                            : static_cast<int32_t>(u * float(sheet.Frames));
        frame = std::clamp(frame, 0, sheet.Frames - 1);
        const float cw = 1.0f / float(sheet.Columns), rh = 1.0f / float(sheet.Rows);
        const float u0 = float(frame % sheet.Columns) * cw, v0 = float(frame / sheet.Columns) * rh;
        out->Texcoords = {u0, v0, u0 + cw, v0 + rh};
    } else if (d.Images.size() > 1) {
        const size_t slot = std::min(size_t(Uniform(id, kImage) * float(d.Images.size())), d.Images.size() - 1);
        out->Image.x = float(slot);
    }
    return true;
}

void DescribedEffect::Evaluate(double t, std::vector<DescribedSprite>* sprites, std::vector<SpriteBatch>* batches) {
    sprites->clear();
    batches->clear();
    // Beyond about 30 years a double no longer holds the time grid: hold the time there.
    // Before 0 a loop is already running (a motion blur's shutter may open there); without
    // one nothing is born yet, as at 0.
    const double held = std::clamp(std::isfinite(t) ? t : 0.0, m_LoopSeconds > 0.0 ? -1.0e9 : 0.0, 1.0e9);
    double now = Quantised(held);
    if (m_LoopSeconds > 0.0) {
        const int64_t q = std::llround(now / kTimeQuantum), loop = std::llround(m_LoopSeconds / kTimeQuantum);
        now = double(((q % loop) + loop) % loop) * kTimeQuantum;
    }
    float fade = 1.0f;
    if (m_LoopSeconds == 0.0 && m_Description.FadeOut > 0.0f && m_Layout.Duration > 0.0)
        fade = static_cast<float>(std::clamp((m_Layout.Duration - now) / m_Description.FadeOut, 0.0, 1.0));
    std::atomic<uint64_t> steps{0};
    ++m_Generation;
    const int64_t frameTick = TickAtOrBefore(now);
    for (auto& emitter : m_Emitters) {
        Emitter& e = *emitter;
        const EmitterDescription& d = *e.D;
        SpriteBatch batch;
        batch.First = static_cast<uint32_t>(sprites->size());
        batch.Emitter = e.Index;
        std::vector<Birth> births;
        Enumerate(e.Index, now - double(e.MaxLife), now, true, &births);
        std::vector<Evaluated> states(births.size());
        const bool trail = d.Trails.Count > 0;
        const bool useCache = !m_ReplayOnly && !trail;
        tbb::parallel_for(tbb::blocked_range<size_t>(0, births.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
            uint64_t taken = 0;
            for (size_t i = r.begin(); i != r.end(); ++i) {
                const Birth& b = births[i];
                Evaluated& out = states[i];
                if (!(now < b.Time + double(b.Life)) || !(now < b.End)) continue;
                const int64_t first = TickAtOrBefore(b.Time) + 1;
                Motion m = b.Start;
                double at = b.Time;
                int64_t next = first;
                if (useCache && frameTick >= first) {
                    const auto kept = e.Cache.find(b.Id);
                    if (kept != e.Cache.end() && kept->second.Tick >= first && kept->second.Tick <= frameTick) {
                        m = kept->second.State;
                        at = TickTime(kept->second.Tick);
                        next = kept->second.Tick + 1;
                    }
                }
                // Steps from the state at `at` (grid tick next - 1, or the birth) to time s.
                const auto stateAt = [&](double s) {
                    const int64_t tick = TickAtOrBefore(s);
                    if (tick >= next) {
                        taken += uint64_t(tick - next + 1);
                        m = AdvanceTicks(e.F, m, at, next, tick);
                        at = TickTime(tick);
                        next = tick + 1;
                    }
                    return PartialTo(e.F, m, at, s);
                };
                if (trail) {
                    for (int32_t k = d.Trails.Count; k >= 1; --k) {
                        const double s = now - double(d.Trails.Length) * k / d.Trails.Count;
                        if (s >= b.Time) out.Trail.emplace_back(s, stateAt(s));
                    }
                }
                out.Now = stateAt(now);
                if (next > first) {
                    out.KeptTick = next - 1;
                    out.Kept = m;
                }
                out.Alive = !out.Now.Dead && !(e.F.HasKill && out.Now.Y < e.F.KillY);
            }
            steps += taken;
        });
        if (useCache) {
            e.Cache.clear();
            for (size_t i = 0; i < births.size(); ++i)
                if (states[i].Alive && states[i].KeptTick >= 0)
                    e.Cache[births[i].Id] = {states[i].KeptTick, states[i].Kept};
        } else {
            e.Cache.clear();
        }
        if (fade > 0.0f) {
            DescribedSprite sprite;
            for (size_t i = 0; i < births.size(); ++i) {
                const Evaluated& s = states[i];
                if (!s.Alive) continue;
                const Birth& b = births[i];
                for (size_t k = 0; k < s.Trail.size(); ++k) {
                    // Older points fade: point k of n back at (n + 1 - k) / (n + 1) of the head.
                    const size_t older = d.Trails.Count - s.Trail.size();
                    const float opacity = fade * float(older + k + 1) / float(d.Trails.Count + 1);
                    if (MakeSprite(d, b.Id, b.Time, b.Life, s.Trail[k].second, s.Trail[k].first, m_Layout.SizeScale,
                                   opacity, &sprite))
                        sprites->push_back(sprite);
                }
                if (MakeSprite(d, b.Id, b.Time, b.Life, s.Now, now, m_Layout.SizeScale, fade, &sprite))
                    sprites->push_back(sprite);
            }
        }
        batch.Count = static_cast<uint32_t>(sprites->size()) - batch.First;
        batches->push_back(batch);
    }
    for (auto& emitter : m_Emitters)
        std::erase_if(emitter->Deaths, [&](const auto& entry) { return entry.second.Used != m_Generation; });
    m_Steps = steps.load();
}

} // namespace lumivo::describe
