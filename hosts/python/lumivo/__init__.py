"""Lumivo particle effects as numpy frames.

    import lumivo
    effect = lumivo.Effect("Fountain", size=(1280, 720), duration=8.0)
    frame = effect.render(2.5, background=(16, 24, 48))   # (720, 1280, 4) uint8, RGBA
    for t, frame in effect.frames(fps=30): ...

Every frame is a pure function of the effect's settings and the time: the same bytes in any
order of calls, on any thread, on any machine. The engine works with the interpreter lock
released, so effects on separate threads render in parallel.
"""

import math

from ._lumivo import MAX_SIDE, PRESETS, __version__
from ._lumivo import Effect as _Effect

__all__ = ["Effect", "PRESETS", "MAX_SIDE", "__version__"]


class Effect(_Effect):
    """One particle effect at one frame size.

    Effect(preset="Fountain", size=(1280, 720), duration=8.0, count=None,
           particle_size=None, position=None, textures=None, aspect=None,
           path=None, path_smooth=False, preroll=0.0)

    preset: a name from PRESETS (any case) or its index. size: (width, height) in pixels.
    duration: seconds; the effect loops over it and fades out over its last half second
    (0: no looping). count, particle_size, position ((x, y) as fractions of the frame,
    (0.5, 0.5) the centre), textures (one to three image files) and aspect ((x, y) of the
    canvas; by default the frame's): None means the preset's own. path moves the emitter
    over the effect's time: keys [(t, x, y), ...] with t in seconds (increasing) and x, y
    as position takes them, or the text lumivo-render --path takes, "0:0.2,0.9 4:0.8,0.9";
    straight lines between keys, or a smooth curve through them with path_smooth=True.
    preroll: seconds the effect's time runs ahead of t, so that render(0) shows it under way
    (6: every preset fully formed); 0 starts it from nothing.

    Every argument is also a property. A change applies to the frames rendered after it,
    which are exactly those of a new Effect made with the new values.

    render(t, background=None, out=None, *, order="rgba") -> numpy.ndarray
        The frame at t seconds, shape (height, width, channels), dtype uint8. order is
        "rgba", "bgra", "rgb" or "bgr". background: None for the particles alone on a
        transparent layer (straight alpha), a colour (r, g, b) or (r, g, b, a), or an
        array of the frame's shape in that order (it may be out itself: the particles are
        then composited over it in place). out: an array of the frame's shape to fill and
        return; a C-contiguous four-channel one is the engine's frame itself (no copy).

    Errors: ValueError for a value out of range or an array of the wrong shape or dtype,
    TypeError for a value of the wrong kind, FileNotFoundError for a missing image,
    RuntimeError (with the engine's result code in hexadecimal) when the engine cannot be
    brought up.
    """

    def frames(self, start=0.0, end=None, fps=30, background=None, *, order="rgba"):
        """Frames from start to end (default: the duration) at fps frames per second, as
        an iterator of (t, frame); frame i is at start + i / fps. Each frame is a new
        array; render(t, out=...) reuses one."""
        start, end, fps = float(start), self.duration if end is None else float(end), float(fps)
        if not (math.isfinite(start) and start >= 0.0):
            raise ValueError(f"start must be a finite number of seconds, 0 or more, not {start}")
        if not (math.isfinite(fps) and fps > 0.0):
            raise ValueError(f"fps must be a positive number, not {fps}")
        if not math.isfinite(end) or end <= start:
            if end == 0.0 and self.duration == 0.0:
                raise ValueError("an effect with duration 0 (no looping) needs end=SECONDS")
            raise ValueError(f"end must be later than start ({start}), not {end}")
        # Rounded half away from zero, as lumivo-render counts a clip's frames.
        frames = (end - start) * fps + 0.5
        if not math.isfinite(frames):
            raise ValueError(f"a clip of {end - start} s at {fps} fps has too many frames to count")
        count = math.floor(frames)

        def generate():
            for index in range(count):
                t = start + index / fps
                yield t, self.render(t, background, order=order)

        return generate()

    def __repr__(self):
        return (f"lumivo.Effect({self.preset!r}, size={self.size}, duration={self.duration!r})")
