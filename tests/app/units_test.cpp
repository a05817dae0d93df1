// Decoding, spectrum, demo synthesis and command line of the program.
#include "app/audio_clip.h"
#include "app/audio_stream.h"
#include "app/command_line.h"
#include "app/demo_track.h"
#include "app/live_dancer.h"
#include "app/playlist_control.h"
#include "app/progress_bar.h"
#include "app/spectrum_analyser.h"
#include "audio_fixtures.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qx {
namespace {

// Interleaved stereo, so frame f sits at 2f and 2f + 1. left and right are the peak amplitudes of
// the same sine; 0 silences that side.
std::vector<float> sineClip(int rate, double seconds, double hz, float left, float right) {
    std::vector<float> s(static_cast<size_t>(seconds * rate) * 2);
    for (size_t f = 0; f < s.size() / 2; ++f) {
        float v = static_cast<float>(std::sin(2.0 * M_PI * hz * f / rate));
        s[f * 2] = v * left;
        s[f * 2 + 1] = v * right;
    }
    return s;
}

TEST(Spectrum, SilenceGivesZeroBytesAndZeroEnergy) {
    SpectrumAnalyser analyser(44100);
    std::vector<float> silence(44100 * 2, 0.0f);
    unsigned char spectrum[2][576], waveform[2][576];
    // The 7s make sure the zeros checked below were written by analyse and not left over.
    memset(spectrum, 7, sizeof spectrum);
    analyser.analyse(silence.data(), 44100, 22050, spectrum, waveform);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 576; ++k) {
            ASSERT_EQ(spectrum[c][k], 0) << c << " " << k;
            ASSERT_EQ(waveform[c][k], 0);
        }
    }
    EXPECT_EQ(spectrumEnergy(spectrum), 0.0f);
}

// A bin covers the same frequencies at every sample rate, so the dancer sees
// the same energy for the same music whatever the file's rate.
TEST(Spectrum, ToneLandsInItsBinAtEverySampleRate) {
    // A bin is about 38.3 Hz wide whatever the rate, so bin 40 is a tone of 1531 Hz.
    const double binHz = 44100.0 / 1152.0;
    for (int rate : {8000, 22050, 44100, 48000, 96000}) {
        for (int bin : {5, 40, 90}) {
            // Samples can hold only tones below half their rate. The tightest pair here still
            // fits: bin 90 is 3445 Hz, under the 4000 Hz limit of an 8000 Hz file.
            if (bin * binHz * 2.0 >= rate) continue;
            std::vector<float> s = sineClip(rate, 0.5, bin * binHz, 0.02f, 0.0f);
            SpectrumAnalyser analyser(rate);
            unsigned char spectrum[2][576], waveform[2][576];
            analyser.analyse(s.data(), static_cast<int64_t>(s.size() / 2), rate / 4, spectrum, waveform);
            int peak = static_cast<int>(std::max_element(spectrum[0], spectrum[0] + 576) - spectrum[0]);
            EXPECT_NEAR(peak, bin, 0) << "rate " << rate;
            // Amplitude 0.02 reads as 0.02 of the scale in its bin.
            EXPECT_NEAR(spectrum[0][bin], 0.02f * spectrumStepsPerAmplitude, 4.0f) << "rate " << rate;
            EXPECT_EQ(*std::max_element(spectrum[1], spectrum[1] + 576), 0) << "right channel is silent";
        }
    }
}

TEST(Spectrum, WindowEndsAtThePositionAndOutsideIsSilence) {
    const int rate = 44100;
    std::vector<float> s = sineClip(rate, 1.0, 1000.0, 0.5f, 0.5f);
    SpectrumAnalyser analyser(rate);
    unsigned char spectrum[2][576], waveform[2][576];
    analyser.analyse(s.data(), rate, 0, spectrum, waveform);  // nothing heard yet
    EXPECT_EQ(spectrumEnergy(spectrum), 0.0f);
    // The window reaches back windowFrames from its position, so here it begins exactly where the
    // clip ends.
    analyser.analyse(s.data(), rate, rate + analyser.windowFrames(), spectrum, waveform);  // all past the end
    EXPECT_EQ(spectrumEnergy(spectrum), 0.0f);
    analyser.analyse(s.data(), rate, rate / 2, spectrum, waveform);
    EXPECT_GT(spectrumEnergy(spectrum), 0.1f);
    // The waveform is the newest 576 samples as signed bytes.
    for (int i = 0; i < 576; ++i) {
        // With i = 0 this is frame 21474 and with i = 575 it is 22049, the last one before the
        // position: the position itself is not part of the window.
        int64_t f = rate / 2 - 576 + i;
        int expected = static_cast<int>(std::lround(s[f * 2] * 127.0f));
        // The bytes are declared unsigned but hold signed values: a sample of -0.25 becomes -32
        // and is stored as 224, so it must be cast back to compare.
        ASSERT_EQ(static_cast<signed char>(waveform[0][i]), expected) << i;
    }
}

TEST(Spectrum, LoudBroadbandSoundSaturatesAtTheTop) {
    const int rate = 44100;
    std::vector<float> noise(rate * 2);
    uint32_t state = 1;
    for (float& v : noise) {
        // A generator with a fixed start, so the noise is the same in each run. The 32-bit state
        // wraps, and read as signed and divided by 2^31 it spans -1 to 1: the first value is
        // 1015568748, or about 0.47. Left and right take turns in it and so differ.
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }
    SpectrumAnalyser analyser(rate);
    unsigned char spectrum[2][576], waveform[2][576];
    analyser.analyse(noise.data(), rate, rate / 2, spectrum, waveform);
    float energy = spectrumEnergy(spectrum);
    EXPECT_GT(energy, 3.0f);
    EXPECT_LE(energy, 24.48f);
}

// A damaged float file can hold samples that are not numbers or infinite;
// they read as silence, and the rest of the window is heard as it is.
TEST(Spectrum, SamplesThatAreNotNumbersReadAsSilence) {
    const int rate = 44100;
    std::vector<float> s = sineClip(rate, 0.5, 1000.0, 0.5f, 0.5f);
    unsigned char clean[2][576], damaged[2][576], waveform[2][576];
    SpectrumAnalyser analyser(rate);
    const int64_t end = rate / 4;
    analyser.analyse(s.data(), rate / 2, end, clean, waveform);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        std::vector<float> d = s;
        // Three frames just before the window's end, end - 10 to end - 8, on both sides. The
        // waveform's entry i is frame end - 576 + i, which puts them at 566 to 568 in the check
        // below.
        for (int64_t f = end - 10; f < end - 7; ++f) d[f * 2] = d[f * 2 + 1] = bad;
        analyser.analyse(d.data(), rate / 2, end, damaged, waveform);
        EXPECT_NEAR(spectrumEnergy(damaged), spectrumEnergy(clean), 0.05f) << bad;
        for (int i = 566; i < 569; ++i) EXPECT_EQ(waveform[0][i], 0) << bad;
    }
    // Samples near the float range overflow the transform: full scale.
    std::vector<float> huge(s.size(), 3e38f);
    // Flips signs so that each side alternates from frame to frame, left and right opposed: +, -,
    // -, + in memory. The size is a multiple of 4, so i + 1 stays inside.
    for (size_t i = 1; i < huge.size(); i += 4) huge[i] = huge[i + 1] = -3e38f;
    analyser.analyse(huge.data(), rate / 2, end, damaged, waveform);
    for (int k = 1; k < 288; ++k) EXPECT_EQ(damaged[0][k], 255) << k;
}

TEST(FoldToStereo, MonoGoesToBothSidesAndWiderLayoutsAlternate) {
    const float mono[] = {0.5f, -0.25f};
    std::vector<float> out;
    foldToStereo(mono, 2, 1, out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, -0.25f, -0.25f}));
    const float six[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // Even channels go left and odd ones right, averaged: (0.1 + 0.3 + 0.5) / 3 = 0.3 and (0.2 +
    // 0.4 + 0.6) / 3 = 0.4. out is overwritten, not appended to, so one vector serves the three
    // calls.
    foldToStereo(six, 1, 6, out);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.4f);
    const float three[] = {0.3f, 0.6f, 0.9f};
    // With three channels the left averages two, (0.3 + 0.9) / 2 = 0.6, and the right has 0.6
    // alone; a plain sum would give 1.2 on the left.
    foldToStereo(three, 1, 3, out);
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.6f);
}

struct FormatCase {
    const char* name;
    ToneFormat format;
    int channels;
    int rate;
    // In seconds: 0.001 for the lossless formats, up to 0.08 for the lossy ones.
    double lengthSlack;  // encoders pad the start or end
};

TEST(LoadAudioFile, DecodesEveryFormatChannelCountAndRate) {
    const FormatCase cases[] = {
        {"pcm16.wav", ToneFormat::wav16, 2, 44100, 0.001},
        {"mono.wav", ToneFormat::wav24, 1, 22050, 0.001},
        {"surround.wav", ToneFormat::wavFloat, 6, 48000, 0.001},
        {"tone.flac", ToneFormat::flac16, 2, 96000, 0.001},
        {"tone.ogg", ToneFormat::vorbis, 2, 44100, 0.05},
        {"tone.opus", ToneFormat::opus, 1, 48000, 0.05},
        {"tone.mp3", ToneFormat::mp3, 2, 44100, 0.08},
        {"tone.m4a", ToneFormat::aac, 2, 44100, 0.05},
    };
    std::string dir = makeTempDirectory();
    for (const FormatCase& c : cases) {
        std::string path = dir + "/" + c.name;
        ASSERT_TRUE(writeToneFile(path, c.format, c.channels, c.rate, 0.5, 440.0, 0.5)) << c.name;
        AudioClip clip;
        std::string problem;
        ASSERT_TRUE(loadAudioFile(path, clip, problem, false)) << c.name << ": " << problem;
        EXPECT_EQ(clip.sampleRate, c.rate) << c.name;
        EXPECT_NEAR(clip.durationSeconds(), 0.5, c.lengthSlack) << c.name;
        double sum = 0.0;
        for (float v : clip.samples) sum += v * v;
        // A sine's root mean square is its peak over the square root of 2, here about 0.354. A
        // wrong scale factor or a lost channel in the folding would move it.
        EXPECT_NEAR(std::sqrt(sum / clip.samples.size()), 0.5 / std::sqrt(2.0), 0.03) << c.name;
    }
}

// bytes is a std::string, as the damaged files contain zero bytes; problem is a part of the
// expected message, not the whole.
struct BadFileCase {
    const char* name;
    std::string bytes;
    const char* problem;
};

TEST(LoadAudioFile, NamesTheProblemWithABadFile) {
    std::string dir = makeTempDirectory();
    ASSERT_TRUE(writeToneFile(dir + "/good.wav", ToneFormat::wav16, 2, 44100, 1.0, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/good.flac", ToneFormat::flac16, 2, 44100, 2.0, 440.0, 0.5));
    std::string wav = readWholeFile(dir + "/good.wav"), flac = readWholeFile(dir + "/good.flac");
    // A header that claims 2^35 more samples than there are: the decoder must
    // not try to make room for them.
    std::string boastful = flac;
    // FLAC keeps the top four bits of its 36-bit sample count in the low half of byte 21, so 0x08
    // sets bit 35.
    boastful[21] = static_cast<char>(boastful[21] | 0x08);
    std::string noise(3000, '\0');
    // Computed, not random, so the damaged files are the same in each run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
    // The rows aim at distinct answers: header.wav keeps the 12 bytes and header.flac the 4 that
    // identify the type, so the noise behind them must read as corrupt, not as an unsupported
    // format. A third of a good file still starts with a good header and must read as truncated.
    const BadFileCase cases[] = {
        {"empty.wav", "", "empty file"},
        {"text.mp3", "just some words\n", "unsupported format"},
        {"cut.wav", wav.substr(0, wav.size() / 3), "truncated"},
        {"cut.flac", flac.substr(0, flac.size() / 3), "truncated"},
        {"header.wav", wav.substr(0, 12) + noise, "corrupt"},
        {"header.flac", flac.substr(0, 4) + noise, "corrupt"},
        {"boastful.flac", boastful, "truncated"},
    };
    for (const BadFileCase& c : cases) {
        std::string path = dir + "/" + c.name;
        writeBytes(path, c.bytes);
        AudioClip clip;
        std::string problem;
        EXPECT_FALSE(loadAudioFile(path, clip, problem, false)) << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    }
    AudioClip clip;
    std::string problem;
    EXPECT_FALSE(loadAudioFile(dir + "/absent.wav", clip, problem, false));
    EXPECT_EQ(problem, "no such file");
    EXPECT_FALSE(loadAudioFile(dir, clip, problem, false));
    EXPECT_NE(problem.find("directory"), std::string::npos);
}

TEST(LoadAudioFile, PlaysTrackerModules) {
    std::string dir = makeTempDirectory();
    writeBytes(dir + "/tiny.mod", tinyTrackerModule());
    AudioClip clip;
    std::string problem;
    ASSERT_TRUE(loadAudioFile(dir + "/tiny.mod", clip, problem, false)) << problem;
    EXPECT_NEAR(clip.durationSeconds(), 7.68, 0.3);
    double sum = 0.0;
    for (float v : clip.samples) sum += v * v;
    EXPECT_GT(std::sqrt(sum / clip.samples.size()), 0.01) << "the notes sound";
}

// Two Ogg streams one after the other (as a recording of a radio stream
// may be), the second at half the rate: it plays at its own speed.
TEST(LoadAudioFile, AChainedStreamKeepsItsSpeedAcrossARateChange) {
    std::string dir = makeTempDirectory();
    ASSERT_TRUE(writeToneFile(dir + "/first.ogg", ToneFormat::vorbis, 2, 44100, 2.0, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/second.ogg", ToneFormat::vorbis, 2, 22050, 2.0, 440.0, 0.5));
    // Ogg files joined end to end form a valid chained stream, so plain concatenation is enough.
    writeBytes(dir + "/chained.ogg", readWholeFile(dir + "/first.ogg") + readWholeFile(dir + "/second.ogg"));
    AudioClip clip;
    std::string problem;
    ASSERT_TRUE(loadAudioFile(dir + "/chained.ogg", clip, problem, false)) << problem;
    // The clip has one rate, the first stream's. Played unconverted, the second stream's 44100
    // frames would last 1 second instead of 2, making 3 seconds in total and the tone 880 Hz.
    EXPECT_EQ(clip.sampleRate, 44100);
    EXPECT_NEAR(clip.durationSeconds(), 4.0, 0.1);
    // The second half's tone is still 440 Hz: 880 zero crossings a second.
    int crossings = 0;
    // Half a second starting at 3 s, well inside the second stream, which runs from 2 to 4 s. So
    // 440 crossings are due here, and 880 if it played at double speed.
    for (int64_t f = 3 * 44100; f < 3 * 44100 + 44100 / 2; ++f) {
        crossings += (clip.samples[f * 2] >= 0.0f) != (clip.samples[f * 2 + 2] >= 0.0f);
    }
    EXPECT_NEAR(crossings, 440, 10);
}

// A sweep from 200 Hz up: a frame off anywhere shows.
std::vector<float> sweep(int rate, double seconds, int channels) {
    std::vector<float> out;
    const long frames = std::lround(seconds * rate);
    for (long f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        // The frequency at time t is 200 + 300t Hz, 2600 at 8 s. A steady tone shifted by whole
        // periods would look the same; this one does not. Channels after the first are inverted,
        // so swapped sides show too.
        const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (200.0 * t + 150.0 * t * t)));
        for (int c = 0; c < channels; ++c) out.push_back(c == 0 ? v : -v);
    }
    return out;
}

// Seeking gives what decoding from the start gives at that frame: exactly
// for lossless formats, after the decoder has settled for lossy ones.
TEST(AudioStream, SeekLandsOnTheFrameInEveryFormat) {
    struct Case {
        const char* name;
        std::vector<std::string> encoding;  // empty: the WAV itself
        double tolerance;  // of the largest difference, settled
    };
    const Case cases[] = {
        {"sweep.wav", {}, 0.0},
        {"sweep.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, 0.0},
        {"sweep.m4a", {"-c:a", "aac", "-b:a", "160k"}, 0.05},
        {"sweep.mp3", {"-c:a", "libmp3lame", "-b:a", "160k"}, 0.05},
        {"sweep.ogg", {"-c:a", "libvorbis", "-q:a", "6"}, 0.05},
        {"sweep.opus", {"-c:a", "libopus", "-b:a", "160k"}, 0.05},
    };
    std::string dir = makeTempDirectory();
    const int rate = 48000;
    ASSERT_TRUE(writeWavFile(dir + "/sweep.wav", sweep(rate, 8.0, 2), 2, rate, ToneFormat::wav16));
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        if (!c.encoding.empty()) ASSERT_TRUE(encodeWithFfmpeg(dir + "/sweep.wav", path, c.encoding)) << c.name;
        AudioClip whole;
        std::string problem;
        // The reference is decoded from the same encoded file, so the difference measures the seek
        // and not the encoder's loss.
        ASSERT_TRUE(loadAudioFile(path, whole, problem, false)) << c.name << ": " << problem;
        std::unique_ptr<AudioStream> stream = openAudioStream(path, problem, false);
        ASSERT_TRUE(stream) << c.name << ": " << problem;
        EXPECT_TRUE(stream->seekable());
        // Targets go forward, back and forward again: frames 252345, 16000 and 96007. With 8192
        // frames read from each, they stay inside the 384000 of the sweep, so a full read is due.
        for (int64_t target : {int64_t(5 * rate + 12345), int64_t(rate / 3), int64_t(2 * rate + 7)}) {
            ASSERT_TRUE(stream->seek(target)) << c.name;
            EXPECT_EQ(stream->position(), target) << c.name;
            std::vector<float> got(8192 * 2);
            ASSERT_EQ(stream->read(got.data(), 8192), 8192) << c.name;
            // A lossy decoder needs earlier blocks to rebuild the current one, so the first 4096
            // frames after a seek are not compared; the other 4096 are. Lossless formats are
            // compared from the first frame.
            const int settled = c.tolerance > 0.0 ? 4096 : 0;
            double worst = 0.0;
            for (int i = settled * 2; i < 8192 * 2; ++i) {
                worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - whole.samples[target * 2 + i]));
            }
            EXPECT_LE(worst, c.tolerance) << c.name << " at frame " << target;
        }
    }
}

TEST(AudioStream, TellsTheTracksTags) {
    std::string dir = makeTempDirectory();
    ASSERT_TRUE(writeToneFile(dir + "/plain.wav", ToneFormat::wav16, 1, 44100, 0.3, 440.0, 0.5));
    for (const char* name : {"tagged.m4a", "tagged.mp3", "tagged.ogg", "tagged.flac"}) {
        const std::string path = dir + "/" + name;
        // The Ü checks that a character outside ASCII comes through each container's own tag
        // format.
        ASSERT_TRUE(encodeWithFfmpeg(dir + "/plain.wav", path, {"-metadata", "artist=Ensemble Ü", "-metadata",
                                                                "title=Night Piece No. 3"}))
            << name;
        std::string problem;
        std::unique_ptr<AudioStream> stream = openAudioStream(path, problem, false);
        ASSERT_TRUE(stream) << name << ": " << problem;
        EXPECT_EQ(stream->tags().artist, "Ensemble Ü") << name;
        EXPECT_EQ(stream->tags().title, "Night Piece No. 3") << name;
    }
    std::string problem;
    std::unique_ptr<AudioStream> plain = openAudioStream(dir + "/plain.wav", problem, false);
    ASSERT_TRUE(plain) << problem;
    EXPECT_EQ(plain->tags().artist, "");
    EXPECT_EQ(plain->tags().title, "");
}

TEST(ProgressBar, SaysWhenTheLengthIsUnknown) {
    // 83 * 44100 frames at 44100 Hz are 83 seconds, shown as 1:23. A length of -1 means unknown,
    // so no percentage may appear.
    const std::string unknown = audioProgressText(83 * 44100, -1, 44100, "reading standard input");
    EXPECT_NE(unknown.find("length unknown"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("1:23"), std::string::npos) << unknown;
    EXPECT_EQ(unknown.find('%'), std::string::npos) << unknown;
    const std::string known = audioProgressText(50, 200, 44100, "reading");
    // 50 of 200 is 25%; the space before it keeps a figure such as 125% from matching.
    EXPECT_NE(known.find(" 25%"), std::string::npos) << known;
}

// The demo has to show every class of move: its parts must read as the
// dancer's loudness classes.
TEST(DemoTrack, PartsReadAsTheirLoudnessClasses) {
    AudioClip clip;
    synthesiseDemoTrack(clip);
    EXPECT_GE(clip.durationSeconds(), 120.0);
    EXPECT_LE(clip.durationSeconds(), 180.0);
    SpectrumAnalyser analyser(clip.sampleRate);
    unsigned char spectrum[2][576], waveform[2][576];
    // Energies of the bars fromBar up to but not including toBar, one for each frame at 60 a
    // second. A bar is 120 frames, or 2 seconds, so bar 3 starts at frame 360, second 6. The
    // spectrum buffer is shared and overwritten by each analyse call, so the energy is taken at
    // once.
    auto energies = [&](int fromBar, int toBar) {
        std::vector<float> e;
        for (long frame = fromBar * 120; frame < toBar * 120; ++frame) {
            analyser.analyse(clip.samples.data(), clip.frameCount(), frame * clip.sampleRate / 60, spectrum, waveform);
            e.push_back(spectrumEnergy(spectrum));
        }
        return e;
    };
    // Takes its list by value: sorting a copy leaves peak in time order, which the burst search
    // below needs. The list must not be empty.
    auto median = [](std::vector<float> e) {
        std::sort(e.begin(), e.end());
        return e[e.size() / 2];
    };
    using S = DemoSections;
    std::vector<float> intro = energies(S::intro, S::groove), groove = energies(S::groove, S::build);
    std::vector<float> peak = energies(S::peak, S::breakdown), breakdown = energies(S::breakdown, S::reprise);
    EXPECT_LT(intro[30], 0.1f) << "starts quiet";
    EXPECT_LT(median(intro), 0.2f);
    EXPECT_GT(median(groove), 0.35f);
    EXPECT_GT(median(peak), median(groove));
    // The burst rule needs a three-frame average above 3 with one of the
    // frames not loud: a hit out of a quiet moment.
    bool burst = false;
    // Starts at 2 as it looks two frames back. Energies 0.2, 4.5 and 5.0 qualify: their average is
    // 3.23 and the first is not above 0.35. With 4.0, 4.5 and 5.0 the average is higher, but three
    // loud frames do not count.
    for (size_t i = 2; i < peak.size(); ++i) {
        bool loud = peak[i] > 0.35f && peak[i - 1] > 0.35f && peak[i - 2] > 0.35f;
        burst = burst || (!loud && (peak[i] + peak[i - 1] + peak[i - 2]) / 3.0f > 3.0f);
    }
    EXPECT_TRUE(burst) << "the stop-time hits of the peak reach the burst rule";
    EXPECT_LT(median(breakdown), median(groove) / 2.0f);
    EXPECT_GT(median(breakdown), 0.2f) << "the breakdown stays audible: between soft and loud";
    EXPECT_LT(median(breakdown), 0.35f);

    AudioClip again;
    synthesiseDemoTrack(again);
    EXPECT_TRUE(again.samples == clip.samples) << "the same track every time";
}

TEST(CommandLine, ParsesEachCommandWithItsOptions) {
    const char* render[] = {"quavertix", "render", "--demo", "-o", "out.mp4", "--size=320x200", "--fps", "30",
                            "--start", "1.5", "--seconds", "2", "--seed", "42", "--lod", "5", "--trace", "t.csv"};
    CommandLine c;
    std::string error;
    // The count is written by hand and has to match the array: 18 words including the program's
    // name. Values come in both forms, --size=320x200 and --fps 30.
    ASSERT_TRUE(parseCommandLine(18, render, c, error)) << error;
    EXPECT_EQ(c.command, Command::render);
    EXPECT_TRUE(c.demoTrack);
    EXPECT_EQ(c.output, "out.mp4");
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 200);
    EXPECT_EQ(c.fps, 30);
    EXPECT_DOUBLE_EQ(c.start, 1.5);
    EXPECT_DOUBLE_EQ(c.seconds, 2.0);
    EXPECT_TRUE(c.seedGiven);
    EXPECT_EQ(c.seed, 42u);
    EXPECT_EQ(c.lod, 5);
    EXPECT_EQ(c.tracePath, "t.csv");

    const char* play[] = {"quavertix", "play", "a.wav", "--fullscreen", "b.flac"};
    ASSERT_TRUE(parseCommandLine(5, play, c, error)) << error;
    EXPECT_EQ(c.command, Command::play);
    EXPECT_EQ(c.files, (std::vector<std::string>{"a.wav", "b.flac"}));
    EXPECT_TRUE(c.fullscreen);

    // A desktop menu launches "play" with no files: the demo track.
    const char* playNothing[] = {"quavertix", "play", "--lod", "4"};
    ASSERT_TRUE(parseCommandLine(4, playNothing, c, error)) << error;
    EXPECT_EQ(c.command, Command::demo);
    EXPECT_TRUE(c.files.empty());

    const char* capture[] = {"quavertix", "capture", "--device", "Monitor of Speakers"};
    ASSERT_TRUE(parseCommandLine(4, capture, c, error)) << error;
    EXPECT_EQ(c.device, "Monitor of Speakers");

    const char* none[] = {"quavertix"};
    // c is reused from the earlier calls, so the defaults below also show that parsing resets it:
    // the size had been set to 320x200 and lod to 5 and then 4.
    ASSERT_TRUE(parseCommandLine(1, none, c, error));
    EXPECT_EQ(c.command, Command::demo);
    EXPECT_EQ(c.lod, 3);
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 720);
    EXPECT_EQ(c.fps, 60);
}

TEST(PlayerKeys, ActOnThePlaylistAndPosition) {
    // At 1000 frames a second positions read as milliseconds.
    const int rate = 1000;
    // before is the state when the key arrives; the fields after key are what is expected. Seek
    // steps are 5 seconds and clamped to the file: 7000 + 5000 stops at 9000, 3000 - 5000 at 0.
    // previous restarts the file at 4000 but goes back an entry at 2000. A stopped player is also
    // marked paused, and the pause key leaves it so.
    struct Case {
        const char* name;
        PlayerState before;
        PlayerKey key;
        int entry;
        int64_t position;
        bool paused, stopped, changeEntry;
    };
    // entry, entryCount, position, length, rate, paused, stopped
    const Case cases[] = {
        {"previous late in a file restarts it", {1, 3, 4000, 9000, rate, false, false}, PlayerKey::previous, 1, 0, false, false, false},
        {"previous early goes back", {1, 3, 2000, 9000, rate, false, false}, PlayerKey::previous, 0, 0, false, false, true},
        {"previous on the first restarts", {0, 3, 2000, 9000, rate, false, false}, PlayerKey::previous, 0, 0, false, false, false},
        {"next goes on", {1, 3, 2000, 9000, rate, true, false}, PlayerKey::next, 2, 0, false, false, true},
        {"next on the last stays", {2, 3, 2000, 9000, rate, false, false}, PlayerKey::next, 2, 2000, false, false, false},
        {"play resumes a pause", {0, 1, 2000, 9000, rate, true, false}, PlayerKey::play, 0, 2000, false, false, false},
        {"play while playing restarts", {0, 1, 2000, 9000, rate, false, false}, PlayerKey::play, 0, 0, false, false, false},
        {"play after stop starts over", {0, 1, 0, 9000, rate, true, true}, PlayerKey::play, 0, 0, false, false, false},
        {"pause toggles", {0, 1, 2000, 9000, rate, false, false}, PlayerKey::pause, 0, 2000, true, false, false},
        {"space toggles back", {0, 1, 2000, 9000, rate, true, false}, PlayerKey::togglePause, 0, 2000, false, false, false},
        {"pause does not wake a stop", {0, 1, 0, 9000, rate, true, true}, PlayerKey::pause, 0, 0, true, true, false},
        {"stop rewinds and silences", {0, 1, 5000, 9000, rate, false, false}, PlayerKey::stop, 0, 0, true, true, false},
        {"seek back stops at the start", {0, 1, 3000, 9000, rate, false, false}, PlayerKey::seekBack, 0, 0, false, false, false},
        {"seek back five seconds", {0, 1, 7000, 9000, rate, false, false}, PlayerKey::seekBack, 0, 2000, false, false, false},
        {"seek forward stops at the end", {0, 1, 7000, 9000, rate, false, false}, PlayerKey::seekForward, 0, 9000, false, false, false},
        {"seek keeps a pause", {0, 1, 1000, 9000, rate, true, false}, PlayerKey::seekForward, 0, 6000, true, false, false},
    };
    for (const Case& c : cases) {
        // applyPlayerKey changes the state in place, so it gets a copy of the constant row.
        PlayerState s = c.before;
        PlayerChange change = applyPlayerKey(s, c.key);
        EXPECT_EQ(s.entry, c.entry) << c.name;
        EXPECT_EQ(s.position, c.position) << c.name;
        EXPECT_EQ(s.paused, c.paused) << c.name;
        EXPECT_EQ(s.stopped, c.stopped) << c.name;
        EXPECT_EQ(change.changeEntry, c.changeEntry) << c.name;
    }
}

}  // namespace
}  // namespace qx

// The title tag decides: with it the name is the title, preceded by the artist if there is one;
// without it the artist is ignored and the file's name is used, its directory cut off and its
// extension kept.
TEST(WindowTitle, NamesTheTrackByItsTagsElseItsFileAndTheLevel) {
    struct Case {
        const char* artist;
        const char* title;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"Artist", "Title", "/music/x.flac", "quavertix - Artist - Title (Normal level of detail)"},
        {"", "Title", "/music/x.flac", "quavertix - Title (Normal level of detail)"},
        {"Artist", "", "/music/Some Song.m4a", "quavertix - Some Song.m4a (Normal level of detail)"},
        {"", "", "relative.ogg", "quavertix - relative.ogg (Normal level of detail)"},
    };
    for (const Case& c : cases) {
        // The level's text arrives with a "Quavertix: " prefix, which the window title drops
        // before putting the rest in brackets.
        EXPECT_EQ(qx::windowTitleOf(qx::trackNameOf(c.artist, c.title, c.path), "Quavertix: Normal level of detail"), c.expected);
    }
    EXPECT_EQ(qx::windowTitleOf("", "Quavertix: Low level of detail"), "quavertix (Low level of detail)");
}
