#pragma once
// Two layout passes over a frame tree that make documents drawn for a 16:9 screen fit the window they are
// shown in. The game states run both on their document when they are entered; a game mode may run them on
// documents of its own. Main thread only.

namespace Zek
{
class CGuiFrame;
}

// Keeps frames drawn for 16:9 in proportion on screens of another shape. A frame qualifies when its base
// image has a texture and its name's file-name part (after the last '/', '\' or ':') begins with "f43":
// with k = (16 / 9) / (width / height) of the renderer, its width becomes width × k, and bit 0 (left) or
// bit 1 (right) of its layout key moves it by a sixth of its width to the left or right (pixels truncated
// toward zero; the height stays). A qualifying frame's descendants are not visited. At 16:9 nothing moves.
void AdaptFramesToAspect(Zek::CGuiFrame* frame);
// The same for a given aspect ratio (width / height).
void AdaptFramesToAspect(Zek::CGuiFrame* frame, float aspect);

// Makes a document follow the window size: every frame, children first, whose size is not relative yet
// gets a relative position and size (its current pixels as fractions of its parent), stored in its layout
// key; such a frame named exactly "Desktop" then covers its whole parent.
void LayoutDesktopFrames(Zek::CGuiFrame* frame);
