#pragma once

// How long a test waits for something that must happen — a live change arriving, a page loading, a write
// ending — before it calls it a failure. A passing test never waits it out, so it is generous: under the
// sanitizer build with the suite running in parallel on a busy machine, 10 s was not always enough. Waits that
// prove something does NOT happen wait their full time and keep bounds of their own.
inline constexpr int kEsperaLarga = 30000;
