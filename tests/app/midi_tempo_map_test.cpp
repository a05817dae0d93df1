// The sync benchmark's reference beats for real recordings: a chart's MIDI
// tempo map read into beat times, and malformed files refused.
#include "app/tools/midi_tempo_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes chunk(const char* type, const Bytes& body) {
    Bytes out(type, type + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(body.size() >> shift));
    for (unsigned char b : body) out.push_back(b);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes header = chunk("MThd", {0, 1, 0, 2, 0x01, 0xE0});  // format 1, two tracks, 480 ticks a beat
// 100 BPM (600000 us) from tick 0, 150 BPM (400000 us) from tick 960 (the delta 960 as 0x87 0x40).
const Bytes tempoTrack = chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
                                        0x87, 0x40, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80,
                                        0x00, 0xFF, 0x2F, 0x00});
// Notes at ticks 0, 240 and 480 in running status, a note-on of velocity 0
// (a note-off) and a sysex between them; an unknown chunk after the track.
const Bytes noteTrack = chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x81, 0x70, 0x3E, 0x64,
                                       0x00, 0x3C, 0x00, 0x00, 0xF0, 0x02, 0x7E, 0xF7,
                                       0x81, 0x70, 0x90, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00});
const Bytes other = chunk("XFIH", {1, 2, 3});

TEST(MidiTempoMap, GivesTheBeatsOfATempoMapAcrossTracks) {
    const Bytes file = join({header, tempoTrack, other, noteTrack});
    MidiTempoMap map;
    std::string error;
    ASSERT_TRUE(parseMidiTempoMap(file.data(), file.size(), map, error)) << error;
    EXPECT_EQ(map.ticksPerBeat, 480);
    EXPECT_EQ(map.noteTicks, (std::vector<int64_t>{0, 240, 480}));
    const std::vector<double> beats = midiBeatTimes(map, 3.0);
    const std::vector<double> expected = {0.0, 0.6, 1.2, 1.6, 2.0, 2.4, 2.8};
    ASSERT_EQ(beats.size(), expected.size());
    for (size_t i = 0; i < beats.size(); ++i) EXPECT_NEAR(beats[i], expected[i], 1e-9) << i;
    // Without a tempo event the beat is half a second.
    const Bytes plain = join({header, noteTrack});
    ASSERT_TRUE(parseMidiTempoMap(plain.data(), plain.size(), map, error)) << error;
    EXPECT_NEAR(midiBeatTimes(map, 10.0)[3], 1.5, 1e-9);
}

TEST(MidiTempoMap, RefusesMalformedFilesWithoutReadingPastThem) {
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not MIDI", Bytes(20, 'x')},
        {"no track", header},
        {"chunk longer than the file", join({header, Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90}})},
        {"data byte without a status", join({header, chunk("MTrk", {0x00, 0x3C, 0x64})})},
        {"delta time over four bytes", join({header, chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64})})},
        {"meta event cut short", join({header, chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07})})},
        {"tempo of two bytes", join({header, chunk("MTrk", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})})},
        {"tempo of zero", join({header, chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})})},
        {"note cut short", join({header, chunk("MTrk", {0x00, 0x90, 0x3C})})},
        {"SMPTE division", join({chunk("MThd", {0, 0, 0, 1, 0xE7, 0x28}), tempoTrack})},
        {"zero division", join({chunk("MThd", {0, 0, 0, 1, 0, 0}), tempoTrack})},
    };
    for (const auto& c : cases) {
        // A copy of exactly the bytes, so a read past them is caught by the sanitizers.
        std::vector<unsigned char> exact(c.bytes);
        MidiTempoMap map;
        std::string error;
        EXPECT_FALSE(parseMidiTempoMap(exact.empty() ? nullptr : exact.data(), exact.size(), map, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace qx
