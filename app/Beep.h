#pragma once

namespace vistrel {

// Plays a sine tone on the default sound device and returns when it has been played.
// Silent (but still returns after about the same time) where no sound device exists.
void beep(int frequencyHz, int durationMs);

}  // namespace vistrel
