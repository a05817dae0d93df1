// The beats of a Standard MIDI File: its time division and tempo map (meta
// event 0x51 in any track), turned into beat times in seconds. Enough of the
// format to read a chart's tempo map: the header, MTrk chunks (others are
// skipped), delta times, running status, sysex and meta events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct TempoChange {
    int64_t tick = 0;
    uint32_t microsecondsPerBeat = 500000;  // a quarter note
};

struct MidiTempoMap {
    int ticksPerBeat = 0;
    std::vector<TempoChange> tempos;  // by tick; the file's order among equal ticks
    std::vector<int64_t> noteTicks;   // every note-on with a velocity, by tick
};

// False with `error` set ("not a MIDI file", "truncated ...", ...) when the
// bytes are not a file this reader understands. Never reads past `size`.
bool parseMidiTempoMap(const unsigned char* data, size_t size, MidiTempoMap& out, std::string& error);
bool readMidiTempoMap(const std::string& path, MidiTempoMap& out, std::string& error);

// Seconds from tick 0 at `tick` (before the first tempo change: 120 BPM).
double midiTickSeconds(const MidiTempoMap& map, double tick);

// Every beat from tick 0 up to `endSeconds`, at most `limit` of them.
std::vector<double> midiBeatTimes(const MidiTempoMap& map, double endSeconds, size_t limit = 100000);

}  // namespace qx
