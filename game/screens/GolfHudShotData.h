#pragma once
// The texts of the shot-data panels: the left/right direction text and the cells of the shot-data tables.
// The table layouts come with the shot-data GUI the game mode loads for the launch monitor in use
// (gShotDataLayout): 0 the classic frames, 1 and 3 three rows, 2 four rows, 4 three rows (Vask). A cell
// "C<row><column>" holds "Title", "Value" and "Measured"; its key is ten times the row plus the column.
// The HUD operations that write them are members of CGolfHudScreen (GolfHudShotData.cpp).

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "game/shotinput/ShotData.h"

#include <cstdint>

class Texture;

// The absolute value with one decimal or none, followed by " L" when positive and " R" when negative; a
// value that prints as "0" or "0.0" is written as it is.
void FormatLeftRight(Zek::CStringBase& out, float value, bool oneDecimal);
// A value of the side panel with its unit: "20.0 deg", "4686 rpm"; with leftRight the side of the absolute
// value follows the unit as in FormatLeftRight ("2.0 deg R", "350 rpm L", "0 rpm").
void ShotData_FormatSideValue(Zek::CStringBase& out, float value, bool oneDecimal, const char* unit, bool leftRight);

// Rows of the table of a layout: 4 in layout 2, 3 in layouts 1, 3 and 4, none otherwise.
int ShotData_TableRows(int layout);

// What one cell shows: its title (with " (unit)" and, for a value that was not measured, " *") and its
// value. Cells whose value the HUD writes later (carry, total distance, apex) get an empty value.
struct ShotDataCellText
{
    Zek::CStr title;
    Zek::CStr value;
};
// hardware: the setting "Hardware"; offlineDistance: the last sideways offset of the ball, metres.
ShotDataCellText ShotData_GetCellText(int layout, int key, int hardware, const CShotData& shot, float offlineDistance);

// Ball speed over club speed, or an empty text when the club speed was not measured (0 or less).
void ShotData_FormatSmash(Zek::CStringBase& out, const CShotData& shot);

// The swing pictures: a grey picture from the first channel of each pixel plus the brightening (at most 255)
// in red, green and blue; alpha from the fourth channel when there is one, else opaque. count pixels of
// channels bytes each go into count RGBA pixels.
void ShotData_BrightenSwingPixels(const uint8_t* pixels, int channels, int count, int brighten, uint8_t* rgba);
// Releases the textures in the array and empties it, then loads "1C0001.bmp" to "1C0020.bmp" from the folder
// (flipped for drawing, brightened grey) in that order; missing files are skipped, a file that is there but
// cannot be read is skipped with a log line.
void ShotData_LoadSwingPictures(const char* folder, int brighten, Zek::TArray<Texture*>& textures);
// Releases the textures and empties the array.
void ShotData_ReleaseSwingPictures(Zek::TArray<Texture*>& textures);
