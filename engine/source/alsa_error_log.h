#pragma once

namespace CrvMedia {

// ALSA prints an error for every device and plugin it cannot open while
// PortAudio probes them: dozens of lines on standard error on a host without
// a sound card, and a few more on every machine. They belong in the engine
// log with the sound layer's other diagnostics, not on the user's terminal.
// Call before PortAudio is first initialised; calling again changes nothing.
void RouteAlsaErrorsToEngineLog();

}  // namespace CrvMedia
