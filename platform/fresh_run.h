// A fresh run of the platform, as a fresh process finds it: for a test or a fuzz target that runs
// a program in-process again and again. Each program module starts its own state with its own
// StartRun(); this one starts everything the platform keeps for a run.
#pragma once

namespace platform {

// The display taken away, the console closed (the terminal as it was found, its scripted output
// dropped), the file layer's run state forgotten, the run record fresh (no break, no restore
// work, no program name), the I/O error latch clear, and the machine fresh.
void StartFreshRun();

}  // namespace platform
