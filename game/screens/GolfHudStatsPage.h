#pragma once
// The range's statistics page as tests read it back: the page shown, the club filter and the number of shots
// that passed the filter at the last build. Main thread only.

// Page shown, from 1.
int StatsPage_GetPage();
// Club index shown, -1 for all clubs.
int StatsPage_GetClubFilter();
// Shots that passed the filter at the last build.
int StatsPage_GetRowCount();
// Forgets everything the page remembers (the shots, the page, the filter, the chosen row and item).
void StatsPage_Reset();
