// The pictures the generator can draw.
#pragma once

#include <string>

#include "picture.h"

namespace artgen {

// A plain card of the given size and depth with its label written on it:
// the stand-in for a picture whose artwork is not drawn yet.
void DrawCard(Picture& p, const std::string& label);

// Leaves the box (x, y, w, h) pure black, the see-through colour: a window
// in a card, or the hiding part of a mask.
void ClearBox(Picture& p, int x, int y, int w, int h);

// The airspeed dial face (156 x 156) and its needle (86 x 15).
void DrawAirspeedFace(Picture& p);
void DrawAirspeedNeedle(Picture& p);

// The bomb sight's frame (384 x 512): see-through but for two faint index
// marks of (2, 2, 2) in columns 169 to 206, rows 0 to 25 and 483 to 511.
void DrawSightFrame(Picture& p);
// The field behind each sight mark (384 x 512): (1, 1, 1) with a yellow
// aiming line in columns 187 and 188, rows 40 to 471, and blocks of
// (2, 2, 2) in columns 143 to 232 above and below it.
void DrawSightField(Picture& p);

// Draws every bitmap of Kestrin.gau into out_dir under the file names its
// resource script lists.
bool DrawKestrin(const std::string& out_dir, std::string* err);

// Draws the pictures of Brennox.gau and of Vellard.gau into out_dir, one
// file per distinct picture, under the file names their resource scripts
// list.
bool DrawBrennox(const std::string& out_dir, std::string* err);
bool DrawVellard(const std::string& out_dir, std::string* err);

}  // namespace artgen
