// The beat lock's observation input: any sequence of beat times (in order or
// not, past, future, not a number, floods), confidences, mode and accent
// changes, frame intervals and spectra for the own tracker, run through the
// lock the way the frame driver runs it. Whatever comes in, the dance clock never goes backwards, stays
// finite, steps by a bounded amount per frame, and its rate changes by a
// bounded share from one frame to the next.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "direction/beat_lock.h"
#include "direction/spectrum_beat_tracker.h"
#include "fuzz_support.h"

using namespace qx;

namespace {

// The free-running clock: 2.5 beats a second, as the tempo estimate starts.
constexpr double freeRate = 2.5 / 1000.0;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    double rawDouble() {
        uint8_t bytes[8];
        for (uint8_t& b : bytes) b = byte();
        double d;
        std::memcpy(&d, bytes, sizeof d);
        return d;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeatLock lock;
    lock.setMode(BeatLock::hostBeats, 0.5f);
    SpectrumBeatTracker tracker;
    Reader in{data, size};
    double now = 1000.0;
    // The dance starts from 0, as after the schedule is primed; the frame
    // driver raises the clock to 64 in the dance's first frame (the lock's
    // clock keeps its fraction).
    constexpr double danceStart = 0.0, beatFloor = 64.0;
    double beat = danceStart;
    double previousRate = -1.0;
    double fastest = freeRate;  // the free-running rate, or the grid's
    while (in.more()) {
        const uint8_t op = in.byte();
        switch (op % 6) {
            case 0:
            case 1: {
                // One frame after dt milliseconds (0 .. 255); on odd codes
                // with a spectrum for the own tracker: a level for each of
                // its four bands, the rest of the bins from the input.
                const double dt = in.byte();
                now += dt;
                if (op % 2 == 1) {
                    unsigned char spectrum[576] = {};
                    const uint8_t levels[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
                    for (int k = 0; k < 288; ++k) spectrum[k] = levels[k < 5 ? 0 : k < 24 ? 1 : k < 100 ? 2 : 3];
                    tracker.observe(spectrum, now, lock);
                }
                const double before = beat;
                const bool locked = lock.beginFrame(now);
                if (locked) {
                    beat = lock.advance(beat, now);
                } else {
                    beat += freeRate * 1000.0 / 60.0;
                    lock.noteFreeRunningFrame(beat, now);
                    previousRate = -1.0;
                }
                QX_FUZZ_CHECK(std::isfinite(beat));
                if (beat < beatFloor) beat = locked ? beatFloor + (beat - std::floor(beat)) : beatFloor;
                const bool danceStarts = before < beatFloor;
                if (!danceStarts) QX_FUZZ_CHECK(beat >= before);
                // The grid's dance tempo stays within 80 .. 160 beats a minute
                // (with the level's margin), and the clock starts at most 2.5
                // times as fast as the grid's tempo.
                if (lock.gridPeriodMs() > 0) {
                    const double dance = lock.gridPeriodMs() / lock.danceBeatsPerObservedBeat();
                    QX_FUZZ_CHECK(dance >= BeatLock::shortestDancePeriodMs / BeatLock::levelHysteresis - 1e-9);
                    QX_FUZZ_CHECK(dance <= BeatLock::longestDancePeriodMs * BeatLock::levelHysteresis + 1e-9);
                    fastest = std::fmax(fastest, 2.5 / dance);
                }
                if (!danceStarts) QX_FUZZ_CHECK(beat - before <= fastest * 100.0 + 1e-9);
                if (!locked || beat == before || danceStarts) {
                    previousRate = -1.0;  // free-running, or the lock's first frame
                } else if (dt > 0) {
                    const double rate = (beat - before) / dt;
                    if (previousRate > 0 && dt <= 100.0) {
                        const double slew = BeatLock::rateSlewPerFrame * dt / (1000.0 / 60.0);
                        QX_FUZZ_CHECK(rate <= previousRate * (1.0 + slew) * (1 + 1e-9) + 1e-12);
                        QX_FUZZ_CHECK(rate >= previousRate * (1.0 - slew) * (1 - 1e-9) - 1e-12);
                    }
                    previousRate = dt <= 100.0 ? rate : -1.0;  // longer frames are cut short
                }
                const float pose = lock.poseTime(static_cast<float>(beat));
                QX_FUZZ_CHECK(std::isfinite(pose));
                // The accent moves the pose time within the beat: by at most
                // 1 / (2 pi) of a beat.
                QX_FUZZ_CHECK(std::fabs(pose - static_cast<float>(beat)) <= 0.16 + beat * 1e-7);
                break;
            }
            case 2: {
                // A beat at an offset of -8 .. +8 s, a confidence -0.2 .. 1.07;
                // as the own tracker's, with any period at all.
                const int16_t offset = static_cast<int16_t>(in.byte() | (in.byte() << 8));
                const float confidence = in.byte() / 240.0f - 0.2f;
                lock.submitBeat(now + offset * 0.25, confidence, now);
                lock.submitOwnBeat(now + offset * 0.25, confidence, now, in.rawDouble());
                break;
            }
            case 3: {
                // Any double at all, and a confidence that may be NaN.
                const double t = in.rawDouble();
                const uint8_t c = in.byte();
                const float confidence = c == 255 ? std::numeric_limits<float>::quiet_NaN() : c / 100.0f;
                lock.submitBeat(now + t, confidence, now);
                lock.submitBeat(t, confidence, now);
                break;
            }
            case 4: {
                // A flood: many beats close together or at a fixed interval.
                const int count = in.byte();
                const double interval = in.byte() * 4.0;
                for (int i = 0; i < count; ++i) lock.submitBeat(now + i * interval, -1.0f, now);
                break;
            }
            case 5: {
                const uint8_t m = in.byte();
                const uint8_t a = in.byte();
                const float accent = a == 255 ? std::numeric_limits<float>::quiet_NaN() : a / 200.0f - 0.1f;
                if (m == 255) {
                    lock.restart();  // a new dance
                    beat = danceStart;
                } else {
                    lock.setMode(m % 4, accent);
                    previousRate = -1.0;
                }
                break;
            }
        }
    }
    return 0;
}
