#pragma once
// The rule every screen's values are held to: each distance a shown text holds reads in the player's unit, in
// the one spelling of its kind, and no value box the screen shows is empty. It reads documents laid out for
// a window (GuiProbe.h) with the English texts loaded (the "$$" keys expanded). Header-only, for gtest
// programs that link the GUI library; main thread only.

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrame.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace unitrule
{

// The distances a text holds (each number with its unit, feet with their inches as one) and the units the
// titles over values name ("Carry (yd)").
struct Reading
{
    std::string number;
    std::string unit;  // "m", "cm", "yd", "ft", "ft in." (feet and inches), or "(m)", "(yd)", "(ft)"
};

inline std::vector<Reading> Readings(const std::string& text)
{
    std::vector<Reading> found;
    static const std::regex value(R"((\d+(?:\.\d+)?) ?(ft \d+ in\.|yd|ft|cm|m)(?![A-Za-z]))");
    for (std::sregex_iterator i(text.begin(), text.end(), value), end; i != end; ++i)
    {
        std::string unit = (*i)[2];
        if (unit.rfind("ft ", 0) == 0)
            unit = "ft in.";
        found.push_back(Reading{(*i)[1], unit});
    }
    static const std::regex title(R"(\((m|yd|ft)\))");
    for (std::sregex_iterator i(text.begin(), text.end(), title), end; i != end; ++i)
        found.push_back(Reading{"", "(" + std::string((*i)[1]) + ")"});
    return found;
}

// The shown texts under a frame.
inline void ShownTexts(Zek::CGuiFrame* frame, std::vector<Zek::CGuiFrame*>& into)
{
    for (int i = 0; i < frame->GetChildCount(); ++i)
    {
        Zek::CGuiFrame* child = frame->GetChild(i);
        if (!child->IsVisible())
            continue;
        if (child->GetType() == Zek::GUI_TEXT)
            into.push_back(child);
        ShownTexts(child, into);
    }
}

inline std::string English(Zek::CGuiFrame* text)
{
    return Localization_Expand(text->GetText() ? text->GetText() : "").GetBuffer();
}

// Every shown text of the documents reads its distances in the player's unit, each kind in its one
// spelling: whole units or tenths of metres or yards, distances in feet with their inches; heights and
// altitudes ("HeightDiff", "TextElevation") in feet or metres with at most a tenth. No value box is empty:
// none of the frames that give a value, no shown panel whose texts are all empty, no top list without its
// first row.
inline void ExpectThePlayersUnit(const std::vector<Zek::CGui*>& documents, bool metric, const std::string& where)
{
    static const std::set<std::string> kValueBoxes = {
        "LengthInfo",        "ToFlag",          "HeightDiff",    "Third",        "BallSpeed",
        "LaunchAngle",       "Azimuth",         "BackSpin",      "SideSpin",     "BallCarry",
        "SI_Apex",           "SI_TotalDist",    "Value",         "Title",        "TextStatsSummary1",
        "TextStatsSummary2", "TextStatsLength", "TextElevation", "Surface text", "CurrentPlayer",
        "CurrentShot",       "First",           "Second"};
    int readings = 0;
    for (Zek::CGui* gui : documents)
        for (Zek::CGuiFrame* f : guiprobe::AllFrames(*gui))
        {
            if (!guiprobe::LaidOutGui::Shown(f))
                continue;
            const std::string name = f->GetName().GetBuffer();
            if (f->GetType() != Zek::GUI_TEXT)
            {
                std::vector<Zek::CGuiFrame*> texts;
                ShownTexts(f, texts);
                const bool panel = f->HasFlag(Zek::GFF_DRAWS) && f->GetColor(1).a > 0 && !guiprobe::IsBackground(f);
                const bool allEmpty =
                    std::all_of(texts.begin(), texts.end(), [](Zek::CGuiFrame* t) { return English(t).empty(); });
                EXPECT_FALSE(panel && !texts.empty() && allEmpty) << where << ": the panel " << name << " is empty";
                if (name == "Row0")
                {
                    Zek::CGuiFrame* entry = f->FindChild("Name", Zek::GUI_ANY);
                    EXPECT_TRUE(entry && !English(entry).empty()) << where << ": the list's first row is empty";
                }
                continue;
            }
            const std::string text = English(f);
            EXPECT_TRUE(!kValueBoxes.count(name) || !text.empty())
                << where << ": the value box " << name << " is empty";
            const bool height = name == "HeightDiff" || name == "TextElevation";
            for (const Reading& r : Readings(text))
            {
                ++readings;
                const std::string unit = r.unit.front() == '(' ? r.unit.substr(1, r.unit.size() - 2) : r.unit;
                const bool inUnit =
                    metric ? unit == "m" || unit == "cm" : unit == "yd" || unit == "ft" || unit == "ft in.";
                EXPECT_TRUE(inUnit) << where << ": " << name << " reads '" << text << "'";
                // One spelling: at most tenths; feet with their inches but for heights.
                const size_t dot = r.number.find('.');
                EXPECT_TRUE(dot == std::string::npos || r.number.size() - dot == 2)
                    << where << ": " << name << " reads '" << text << "'";
                const bool feetAlone = unit == "ft" && r.unit.front() != '(';
                EXPECT_TRUE(!feetAlone || height) << where << ": " << name << " reads '" << text << "' (feet alone)";
            }
        }
    EXPECT_GE(readings, 8) << where << ": the screen shows its distances";
}

}  // namespace unitrule
