#pragma once
// "Options": the set-up of a course round on the course chosen in the main menu. The player picks the
// scoring (stroke play, match play, scramble), one to eight players with their names and, in a settings
// panel that opens below a player's row, the tee, hand, distance table, ball type, club set and shot shape;
// beside them the gimme rule, the mulligans per round and the green speed. "Frame_Play" writes the round's
// setup XML, hands it to SetupGame and goes on to the hole choice ("OptionsHoles").
//
// The rows "Ply1".."Ply8" are made from "Ply1" at entry and laid out from Ply1 downwards, the settings
// panel "Expand" between the open row and the next. Main thread only.

#include "game/screens/StateBase.h"

// One player row's choices.
struct PlayerSetup
{
    uint8_t rightHanded = 1;
    int tee = 1;            // 0 red (women), 1 yellow (men), 2 black (pro)
    int distanceTable = 0;  // 0..4, the player's typical club distances
    int ballType = 0;       // 0..2 into gBallTypeNames
    int clubSet = 0;        // 0..3 into gClubSetNames
    int shotShape = 0;      // 0..4 into gShotShapeNames
};

class CState_OptionsMenu : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void Update(float dt) override;
    // Every input event the GUI did not take counts as used.
    bool OnInput(const InputEvent&) override { return true; }

    static constexpr int kMaxPlayers = 8;

    void LayoutPlayerRows();
    void SetNumPlayers(int count);
    void StepGimme(int step);
    void StepMulligans(int step);
    void RefreshPlayerRow(int row);
    void FillExpandPanel();
    void ApplyPlayerSetting(const char* frameName, Zek::CGuiFrame* clicked);
    Zek::CStr DistanceTableText(int row) const;
    // Writes the setup XML, calls SetupGame and switches to "OptionsHoles"; nothing without a chosen course.
    void StartRound();

    // "I 7: 134 m" or "I 7: 147 yd": the 7-iron's typical distance of a distance table, the club named as
    // the club table names it everywhere.
    static Zek::CStr DistanceText(int table);
    // The setup XML of the screen as it stands, for the players 1..count.
    Zek::CStr BuildSetupXml(int count) const;

    int GetExpandedRow() const { return mExpandedRow; }
    const PlayerSetup& GetPlayer(int row) const { return mPlayers[row]; }

private:
    int mGimmeChoice = 0;
    int mMulligansChoice = 0;
    PlayerSetup mPlayers[kMaxPlayers];
    int mExpandedRow = -1;
    Zek::CGuiFrame* mExpandPanel = nullptr;
};

// Gimme distances in feet by "Gimmie_option": 0 no gimme (two putts at most), 99 auto-putt.
extern const float GimmeDistancesFeet[8];
// Mulligans per round by the mulligans choice; -1 unlimited.
extern const int MulligansPerRound[5];
// The mulligans choice (index into MulligansPerRound), not saved; 1 at start. The course game reads it.
extern int gMulligansOption;
