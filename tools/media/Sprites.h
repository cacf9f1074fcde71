// The particle sprites of our presets, drawn procedurally. All are neutral in colour
// (white or grey, shaped by alpha) so that an effect's colour tints them.
#pragma once

#include <vector>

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

// A leaf seen at a turn about its long axis (0 face on, 1 edge on): pointed ends, a
// midrib and side veins a little darker. For the frames of a sheet.
SpriteImage DrawLeaf(int size, float turn);
// A paper rectangle at a turn about its long axis (0 face on, 1 edge on), lit more as it faces.
SpriteImage DrawConfettiPiece(int size, float turn);
// An emblem for the logo look: a ring around a five-pointed star, white on clear.
SpriteImage DrawEmblem(int size);
// Square frames of one size laid left to right, top to bottom on a square sheet of
// columns x columns frames (frames beyond it are dropped, missing ones are clear).
SpriteImage ComposeSheet(const std::vector<SpriteImage>& frames, int columns);

} // namespace lumivo::media
