// The particle sprites of our presets, drawn procedurally. All are neutral in colour
// (white or grey, shaped by alpha) so that an effect's colour tints them.
#pragma once

#include "SpriteImage.h"

namespace lumivo::media {

// Soft round glow; for the BMP the colour falls off with the alpha so that it also
// reads as a glow where only colour is used.
SpriteImage DrawSoftGlow(int size, bool colourFollowsAlpha);
// Glow with a sharp core and faint cross-shaped spikes: a star, or a small flake far off.
SpriteImage DrawStarGlow(int size);
// Horizontal streak with a bright head on the left and a tail that widens and fades.
SpriteImage DrawJetStreak(int size);
// Puff of smoke: a soft blob broken up by noise.
SpriteImage DrawSmokePuff(int size);
// Bubble: thin bright rim, faint film, highlight. ringRadius and ringWidth in sprite units.
SpriteImage DrawBubble(int size, float ringRadius, float ringWidth, bool innerRing);
// Six-armed snowflake with side branches and a soft halo.
SpriteImage DrawSnowflake(int size);
// Fire burst: bright core with ragged rays.
SpriteImage DrawFireBurst(int size);
// Dark, soft, slightly mottled spot.
SpriteImage DrawDarkSpot(int size);

} // namespace lumivo::media
