#pragma once
// "OptionsHoles": the hole choice after the round options. Lists the chosen course's eighteen holes with
// their par ("HolesFront9" rows "H1".."H9" for holes 1..9, "HolesBack9" the same for holes 10..18, each with
// a "Text" and a "Check"), lets the player pick all, the front or back nine, none, or add the par-3 holes,
// and on "Frame_Play" adds the choice to the setup XML, sets the start hole to the first chosen hole and
// goes on to "Loading". A round over all eighteen holes leaves the setup as it was. Main thread only.

#include "game/screens/StateBase.h"

class CState_OptionsHoles : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void Update(float dt) override;

    static constexpr int kHoles = 18;

    enum Preset
    {
        PRESET_ALL = 0,
        PRESET_FRONT9 = 1,
        PRESET_BACK9 = 2,
        PRESET_CLEAR = 3,
        PRESET_PAR3 = 4,
    };
    void ApplyPreset(int preset);
    // Adds "holes" to gSetupXml for 1..17 chosen holes and moves the start hole and tee to the first; true
    // when at least one hole is chosen.
    bool ApplySelection();

    // "Tee off" is enabled only while a hole is ticked; without one the subtitle says why.
    void RefreshPlay();

    // The check box of a hole (1..18), or null.
    Zek::CGuiFrame* HoleCheck(int hole);
    int GetPar(int hole) const { return hole >= 1 && hole <= kHoles ? mPar[hole] : 0; }

private:
    Zek::CGuiFrame* HoleRow(int hole);

    int mPar[kHoles + 1] = {};
};
