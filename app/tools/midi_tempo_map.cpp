/*
 * Reads a MIDI file into memory, walks its chunks and gathers the tempo changes and note-on ticks
 * of all its tracks into one map, which is sorted once the last chunk is read. The conversions to
 * seconds then walk the tempo list from tick 0, adding up the stretch under each tempo, so they
 * need that order. A map whose `ticksPerBeat` is not positive yields zero seconds and no beats.
 * The first failure ends parsing and leaves its reason in `error`.
 */
#include "app/tools/midi_tempo_map.h"

#include <algorithm>
#include <cstdio>

namespace qx {

namespace {

// The caller must have checked that `bytes` bytes are there; more than four would push the first
// ones out of the result.
uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// A variable-length quantity (at most four bytes) at `at`, before `end`.
bool readQuantity(const unsigned char* data, size_t& at, size_t end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const unsigned char b = data[at++];
        // Each byte adds seven bits, the highest first, and its top bit says that another follows:
        // 0x81 0x48 gives 1 x 128 + 72 = 200.
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) return true;
    }
    return false;
}

// Ticks count from zero in each track, while the events are appended to the shared `out`. `at` is
// a copy: the caller moves on by the chunk's length, wherever this stops.
bool readTrack(const unsigned char* data, size_t at, size_t end, MidiTempoMap& out, std::string& error) {
    int64_t tick = 0;
    unsigned char running = 0;
    while (at < end) {
        uint32_t delta = 0;
        if (!readQuantity(data, at, end, delta)) {
            error = "truncated delta time";
            return false;
        }
        tick += delta;
        if (at >= end) {
            error = "truncated event";
            return false;
        }
        const unsigned char status = data[at];
        if (status == 0xFF) {
            if (at + 2 > end) {
                error = "truncated meta event";
                return false;
            }
            const unsigned char type = data[at + 1];
            at += 2;
            uint32_t length = 0;
            // Comparing with `end - at` cannot wrap, since `at` never passes `end`; adding a huge
            // length to `at` might.
            if (!readQuantity(data, at, end, length) || length > end - at) {
                error = "truncated meta event";
                return false;
            }
            if (type == 0x51) {
                if (length != 3) {
                    error = "a tempo event without three bytes";
                    return false;
                }
                const uint32_t us = bigEndian(data + at, 3);
                if (us == 0) {
                    error = "a tempo of zero microseconds a beat";
                    return false;
                }
                out.tempos.push_back(TempoChange{tick, us});
            }
            at += length;
            // A meta event cancels running status, so the next channel message must bring its own
            // status byte.
            running = 0;
            if (type == 0x2F) return true;
        } else if (status == 0xF0 || status == 0xF7) {
            ++at;
            uint32_t length = 0;
            if (!readQuantity(data, at, end, length) || length > end - at) {
                error = "truncated sysex event";
                return false;
            }
            at += length;
            running = 0;
        } else {
            if (status & 0x80u) {
                if (status >= 0xF0) {
                    error = "a system message inside a track";
                    return false;
                }
                // Remembered for messages that omit their status. In 90 3C 40 00 3E 40 the last
                // two bytes are a second note-on; there `at` stays put, because the byte just read
                // is already data.
                running = status;
                ++at;
            } else if (running == 0) {
                error = "a data byte without a status";
                return false;
            }
            const int kind = running & 0xF0;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            const size_t bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (bytes > end - at) {
                error = "truncated channel message";
                return false;
            }
            // A note-on with velocity zero means note-off, so it is not counted.
            if (kind == 0x90 && data[at + 1] > 0) out.noteTicks.push_back(tick);
            at += bytes;
        }
    }
    return true;  // a track without its end event: what is there counts
}

}  // namespace

bool parseMidiTempoMap(const unsigned char* data, size_t size, MidiTempoMap& out, std::string& error) {
    out = MidiTempoMap();
    // The size is tested first, so the fixed header fields up to byte 13 can be read below.
    if (size < 14 || std::string(reinterpret_cast<const char*>(data), 4) != "MThd") {
        error = "not a MIDI file";
        return false;
    }
    const uint32_t headerLength = bigEndian(data + 4, 4);
    // A header longer than six bytes is accepted, and its extra bytes are skipped when the first
    // chunk is located.
    if (headerLength < 6 || headerLength > size - 8) {
        error = "truncated header";
        return false;
    }
    const uint32_t division = bigEndian(data + 12, 2);
    if (division & 0x8000u) {
        error = "SMPTE time division (not beats)";
        return false;
    }
    if (division == 0) {
        error = "zero ticks a beat";
        return false;
    }
    out.ticksPerBeat = static_cast<int>(division);
    size_t at = 8 + static_cast<size_t>(headerLength);
    int tracks = 0;
    // Fewer than eight bytes left over cannot hold a chunk header and are ignored.
    while (at + 8 <= size) {
        const uint32_t length = bigEndian(data + at + 4, 4);
        const bool track = std::string(reinterpret_cast<const char*>(data + at), 4) == "MTrk";
        at += 8;
        if (length > size - at) {
            error = "truncated chunk";
            return false;
        }
        if (track) {
            if (!readTrack(data, at, at + length, out, error)) return false;
            ++tracks;
        }
        at += length;
    }
    if (tracks == 0) {
        error = "no track";
        return false;
    }
    // Stable, because among changes at one tick the last in the file must win: the earlier ones
    // then cover a stretch of zero ticks in midiTickSeconds. Equal note ticks are interchangeable,
    // so a plain sort does for them.
    std::stable_sort(out.tempos.begin(), out.tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    std::sort(out.noteTicks.begin(), out.noteTicks.end());
    return true;
}

bool readMidiTempoMap(const std::string& path, MidiTempoMap& out, std::string& error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot read";
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
        if (bytes.size() > (64u << 20)) break;
    }
    fclose(file);
    if (!parseMidiTempoMap(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

double midiTickSeconds(const MidiTempoMap& map, double tick) {
    if (map.ticksPerBeat <= 0) return 0.0;
    double seconds = 0.0, from = 0.0, us = 500000.0;
    // At 480 ticks a beat, with 500000 us changing to 250000 at tick 960, tick 1440 comes to 1.0 +
    // 0.25 = 1.25 s. A change exactly at `tick` has no effect yet.
    for (const TempoChange& change : map.tempos) {
        const double at = static_cast<double>(change.tick);
        if (at >= tick) break;
        seconds += (at - from) * us * 1e-6 / map.ticksPerBeat;
        from = at;
        us = change.microsecondsPerBeat;
    }
    return seconds + (tick - from) * us * 1e-6 / map.ticksPerBeat;
}

std::vector<double> midiBeatTimes(const MidiTempoMap& map, double endSeconds, size_t limit) {
    std::vector<double> beats;
    if (map.ticksPerBeat <= 0) return beats;
    for (size_t k = 0; beats.size() < limit; ++k) {
        // Each beat is computed afresh from tick 0 rather than from the beat before, so rounding
        // errors do not pile up.
        const double t = midiTickSeconds(map, static_cast<double>(k) * map.ticksPerBeat);
        if (t > endSeconds) break;
        beats.push_back(t);
    }
    return beats;
}

}  // namespace qx
