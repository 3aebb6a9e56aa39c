#pragma once

namespace vistrel {

// Plays a sine tone on the default sound device, on a worker thread of its own: the caller
// never waits, whatever the device does. A beep ends after its tone or, on a device that does
// not answer (a hung sound server behind ALSA's default device), is abandoned kGiveUpMs after
// the tone's end; while one plays or hangs, further beeps are left out. Silent where no sound
// device exists. Any thread.
void beep(int frequencyHz, int durationMs);

// Waits until the beep that plays now has ended or been abandoned (at once when none plays):
// for a program about to end, so that its last beep is heard. Any thread.
void waitForBeep();

// How long after its tone a beep may still wait for the device before it is abandoned.
inline constexpr int kBeepGiveUpMs = 1000;

}  // namespace vistrel
