#pragma once
// "OptionsCTP": the closest-to-the-pin and long-drive contests on the course chosen in the main menu. The
// screen reads the course's holes and lists the par-3 holes (closest to the pin) under "HeaderCTP" and the
// others (long drive) under "HeaderLD", each row a copy of the template "H1" named "H" and the hole number
// with the hole's length from the back, middle and front tees on its three check boxes. A click on a tee
// picks that hole and tee; "Frame_Play" writes the contest's setup for them and goes on to "Loading".
//
// A hole without a back tee (neither black nor white) is not listed. Main thread only.

#include "engine/core/Array.h"
#include "game/screens/StateBase.h"

class CState_OptionsCTPMenu : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void Update(float dt) override;
    // The menus' blue behind the GUI (the practice options use it too).
    void RenderOverlay() override;

    // Tee choices as the screen's boxes set them.
    enum TeeChoice
    {
        TEE_CHOICE_FRONT = 0,   // red
        TEE_CHOICE_MIDDLE = 1,  // yellow
        TEE_CHOICE_BACK = 3,    // black, or white where the hole has no black tee
    };

    // The setup of the chosen hole and tee on the course p: one player on that tee, the hole, and "ctp" for
    // a listed par-3 hole, else "ld".
    Zek::CStr BuildSetupXml(const char* coursePath) const;
    // Handles a click on a tee box of a hole row.
    void ChooseTee(Zek::CGuiFrame* box);

    const Zek::TArray<int>& GetClosestHoles() const { return mClosestHoles; }
    const Zek::TArray<int>& GetLongDriveHoles() const { return mLongDriveHoles; }
    int GetTeeChoice() const { return mTeeChoice; }
    int GetHoleChoice() const { return mHoleChoice; }

private:
    void StartContest();

    Zek::TArray<int> mClosestHoles;
    Zek::TArray<int> mLongDriveHoles;
    int mTeeChoice = TEE_CHOICE_MIDDLE;
    int mHoleChoice = 0;
    bool mTeeClicked = false;  // a tee was clicked since the screen was entered
    Zek::CStr mCoursePath;     // the course XML the rows were read from; empty when none loaded
};

// The clear colour of the option screens (RGBA, 0..1).
extern const float kOptionsClearColour[4];
// Clears the screen to the option screens' blue, colour and depth.
void OptionsScreen_Clear();
