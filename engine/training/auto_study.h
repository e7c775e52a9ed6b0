#pragma once

#include "engine/main_module.h"

namespace kalimora {

// The automatic training command: every study row with its teacher signal,
// in file order, through both forward passes and both weight updates, the
// whole set AutoStudyLoopUpper + 1 times. Window events run once per pass.
//
// While a run is in progress:
//  - starting another run does nothing;
//  - when the data it trains on is replaced or discarded, or the input or
//    output size changes, the run stops and ends as a finished run does;
//  - RequestAutoStudyStop makes it end as a finished run does: a pass
//    running beside the window ends after the row it is on, one taken row
//    by row after the routine that is running, and otherwise the run ends
//    at its yield;
//  - AbandonAutoStudy makes it return as soon, touching no window.
// The window hears when a run starts and ends (WindowPort::ShowRunGoing),
// so that it offers the stop only meanwhile.
void AutoStudyStart(MainModule& module);

void RequestAutoStudyStop(MainModule& module);

// Whether the run must stop now: asked to, abandoned, or its data or the
// layer sizes the data fixes changed under it. Asked after every routine of
// a row taken row by row, and after every pass.
bool AutoStudyMustStop(const MainModule& module);
void AbandonAutoStudy(MainModule& module);

}  // namespace kalimora
