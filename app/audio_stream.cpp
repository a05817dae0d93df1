/*
 * Opens a file, a pipe or bytes in memory through FFmpeg and hands the sound out as interleaved
 * stereo floats at the source's own rate. Bytes go from ByteSource through the demuxer and decoder
 * to convertFrame(), which leaves one stereo block in `pending`; read() copies from that block and
 * seek() drops frames from it. nextFrame numbers the next frame to hand out and moves with both.
 * At the end finish() fixes the real length and describes damage in `failure`. A clip already in
 * memory is served through the same interface without FFmpeg.
 */
#include "app/audio_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qx {

namespace {

constexpr int ioBufferBytes = 1 << 16;
// Declared and decoded lengths may differ by an encoder's padding: up to a
// tenth of a second and a few blocks.
int64_t lengthSlackFrames(int rate) { return 2048 + rate / 10; }

// Decides the wording of a refusal in DecodedStream::open(): a source that starts like one of
// these but does not open is called damaged, another one unsupported.
bool startsWithKnownSignature(const unsigned char* head, size_t n) {
    static const char* const signatures[] = {"RIFF", "RF64", "fLaC", "OggS", "FORM", ".snd", "caff", "ID3", "MThd"};
    for (const char* s : signatures) {
        size_t len = strlen(s);
        if (n >= len && memcmp(head, s, len) == 0) return true;
    }
    if (n >= 8 && memcmp(head + 4, "ftyp", 4) == 0) return true;  // MP4 / .m4a
    // MPEG audio starts with eleven set bits: the whole first byte and the top three bits of the
    // second.
    return n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;  // an MPEG audio frame
}

uint32_t littleEndian32(const unsigned char* p) {
    // The top byte is widened first: as an int, a value of 0x80 or more shifted by 24 would reach
    // the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t bigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A WAV or AIFF file whose sample data chunk declares more bytes than the
// file holds was cut short (the decoder would just stop early).
bool dataChunkRunsPastEnd(int fd, int64_t fileSize) {
    unsigned char head[12];
    // pread() leaves the descriptor's own offset alone, so the demuxer still starts at byte 0
    // afterwards.
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    const bool riff = memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff = memcmp(head, "FORM", 4) == 0 && (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !aiff) return false;
    // Chunks follow the 12-byte header, each with a 4-byte name and a 4-byte size. The loop's
    // limit of 64 bounds the walk through a file with a great many tiny chunks.
    int64_t offset = 12;
    for (int chunks = 0; chunks < 64 && offset + 8 <= fileSize; ++chunks) {
        unsigned char chunk[8];
        if (pread(fd, chunk, sizeof chunk, offset) != static_cast<ssize_t>(sizeof chunk)) return false;
        const uint32_t size = riff ? littleEndian32(chunk + 4) : bigEndian32(chunk + 4);
        if (memcmp(chunk, riff ? "data" : "SSND", 4) == 0) {
            // In a file of 1000 bytes with this chunk at offset 36, a size of 956 just fits (36 +
            // 8 + 956 = 1000) and 957 counts as cut short. A size of all ones is exempt.
            return size != 0xFFFFFFFFu && offset + 8 + static_cast<int64_t>(size) > fileSize;
        }
        // Chunks are padded to an even length: one of 5 bytes at offset 12 puts the next at 12 + 8
        // + 5 + 1 = 26.
        offset += 8 + static_cast<int64_t>(size) + (size & 1);
    }
    return false;
}

// Where the demuxer reads from: a file descriptor (a file or a pipe) or bytes
// in memory. The first bytes are kept to tell a damaged audio file from
// something else.
struct ByteSource {
    // Either `fd` or `memory` is in use, and a non-null `memory` wins in read() and seek(). The
    // memory is borrowed, not copied, so it has to outlive this source.
    int fd = -1;
    // Set for a file opened by path; standard input stays open when the source goes away.
    bool ownsFd = false;
    const unsigned char* memory = nullptr;
    size_t memorySize = 0;
    size_t memoryPosition = 0;
    // Counts bytes handed out, those read again after a seek included. Zero after a failed open
    // means the source was empty.
    int64_t totalRead = 0;
    unsigned char head[16] = {};
    size_t headSize = 0;
    bool seekable = true;
    // Atomic because interrupt() sets it from another thread while read() waits. Nothing clears
    // it, so an interrupted pipe gives AVERROR_EXIT to later reads too.
    std::atomic<bool> interrupted{false};

    ~ByteSource() {
        if (ownsFd && fd >= 0) ::close(fd);
    }

    int read(uint8_t* buffer, int size) {
        int n = 0;
        if (memory != nullptr) {
            n = static_cast<int>(std::min<size_t>(static_cast<size_t>(size), memorySize - memoryPosition));
            memcpy(buffer, memory + memoryPosition, static_cast<size_t>(n));
            memoryPosition += static_cast<size_t>(n);
        } else {
            // A pipe is waited for in short steps, so that interrupt() ends
            // the wait (a file never keeps a read waiting).
            while (!seekable) {
                if (interrupted) return AVERROR_EXIT;
                pollfd waiting = {fd, POLLIN, 0};
                // A timeout returns 0 and goes round to look at the flag again, so an interrupt
                // takes effect within about 50 ms. Data, a hang-up or an error leaves the loop,
                // and ::read() then tells which it was.
                if (poll(&waiting, 1, 50) != 0) break;
            }
            ssize_t got;
            do {
                got = ::read(fd, buffer, static_cast<size_t>(size));
            } while (got < 0 && errno == EINTR);
            if (got < 0) return AVERROR(errno);
            n = static_cast<int>(got);
        }
        // FFmpeg wants the end of the data as AVERROR_EOF; a plain 0 is not an end to it.
        if (n == 0) return AVERROR_EOF;
        // The two counts agree only while the head is still being filled from the start. Two reads
        // of 10 bytes add 10 and then 6; after that the head is full and stays as it is.
        if (headSize < sizeof head && totalRead == static_cast<int64_t>(headSize)) {
            // The bytes the source starts with (the first reads come from there).
            size_t more = std::min(sizeof head - headSize, static_cast<size_t>(n));
            memcpy(head + headSize, buffer, more);
            headSize += more;
        }
        totalRead += n;
        return n;
    }

    int64_t seek(int64_t offset, int whence) {
        if (memory != nullptr) {
            // AVSEEK_SIZE is a question about the total size, not a move, so the position stays
            // put.
            if (whence == AVSEEK_SIZE) return static_cast<int64_t>(memorySize);
            int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(memoryPosition)
                           : whence == SEEK_END ? static_cast<int64_t>(memorySize) : 0;
            int64_t to = base + offset;
            // The very end is a valid target; the next read() there reports the end of the data.
            if (to < 0 || to > static_cast<int64_t>(memorySize)) return -1;
            memoryPosition = static_cast<size_t>(to);
            return to;
        }
        if (whence == AVSEEK_SIZE) {
            struct stat st;
            return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        }
        off_t to = lseek(fd, static_cast<off_t>(offset), whence);
        return to < 0 ? AVERROR(errno) : static_cast<int64_t>(to);
    }
};

int readBytes(void* opaque, uint8_t* buffer, int size) { return static_cast<ByteSource*>(opaque)->read(buffer, size); }

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    // FFmpeg may add AVSEEK_FORCE to `whence` as a flag; without the mask the comparisons in
    // seek() and lseek() itself would not recognise the value.
    return static_cast<ByteSource*>(opaque)->seek(offset, whence & ~AVSEEK_FORCE);
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the FFmpeg objects that open() creates step by step. When open() fails midway the later
// pointers are still null, which FFmpeg's free functions accept, so the destructor serves both
// cases.
class DecodedStream : public AudioStream {
public:
    ~DecodedStream() override {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        // Closing the format leaves custom I/O alone, so it is freed here. The buffer is taken
        // from `io` because FFmpeg may have replaced the one open() allocated. `source` is a
        // member and goes only after this body, so the callbacks stay valid throughout.
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool open(std::unique_ptr<ByteSource> from, bool canSeek, const std::string& nameHint, std::string& problem);

    int sampleRate() const override { return rate; }
    // The declared length, or -1 for none, holds until the stream has been decoded to its end;
    // then the real one replaces it.
    int64_t frameCount() const override { return ended ? endFrame : declaredFrames; }
    int64_t position() const override { return nextFrame; }
    bool seekable() const override { return canSeek; }
    const std::string& problem() const override { return failure; }
    AudioTags tags() const override { return trackTags; }

    void interrupt() override { source->interrupted = true; }

    // Crosses block borders until the request is filled: with 100 frames pending and 300 asked
    // for, 100 are copied and the rest comes from newly decoded blocks. A short count means the
    // end was reached.
    int64_t read(float* stereo, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            if (pendingOffset >= pendingFrames()) {
                if (ended || !decodeMore()) break;
                continue;
            }
            int64_t n = std::min(frames - done, pendingFrames() - pendingOffset);
            memcpy(stereo + done * 2, pending.data() + pendingOffset * 2, static_cast<size_t>(n) * 2 * sizeof(float));
            pendingOffset += n;
            done += n;
            nextFrame += n;
        }
        return done;
    }

    bool seek(int64_t target) override {
        if (!canSeek) return false;
        target = std::max<int64_t>(0, target);
        // endFrame is known only after the end was reached. `ended` stays set here, so the next
        // read() returns 0 without touching the decoder.
        if (ended && target >= endFrame) {
            nextFrame = endFrame;
            pending.clear();
            pendingOffset = 0;
            return true;
        }
        // Formats without an index of their own (MP3, raw streams) know
        // where their frames are only as far as they have been read: ahead
        // of that, decode up to the target instead of guessing a position.
        if ((format->iformat->flags & (AVFMT_GENERIC_INDEX | AVFMT_NOTIMESTAMPS)) != 0 && target >= nextFrame &&
            failure.empty()) {
            // The result needs no check: the target is not before nextFrame, so the pending block
            // cannot start after it.
            decodeTo(target);
            return true;
        }
        // A container's seek may land after the target: then aim further
        // back, and at last go back to the start.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The aims are the target, one second before it and ten seconds before it: for 882000
            // at 44100 Hz, 882000, 837900 and 441000. Aims at or below 0 are skipped in favour of
            // the return to the start.
            const int64_t aim = target - (attempt == 0 ? 0 : attempt == 1 ? rate : 10 * static_cast<int64_t>(rate));
            if (aim > 0 && jumpTo(aim) && decodeTo(target)) return true;
        }
        if (!jumpTo(-1)) return false;
        decodeTo(target);
        return true;
    }

private:
    // A container seek to frame `aim`, or for -1 back to the start; the
    // position comes from the next stamp.
    bool jumpTo(int64_t aim) {
        AVStream* st = format->streams[streamIndex];
        // Stamps need not begin at 0, so frame 0 is taken to sit at the stream's start time when
        // it has one.
        const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        if (aim >= 0) {
            // With a time base of 1/1000 at 44100 Hz, frame 88200 becomes 2000 ticks after the
            // origin.
            const int64_t ts = origin + av_rescale_q(aim, AVRational{1, rate}, st->time_base);
            // The upper bound equals the wanted stamp, which asks for a place at or before it. A
            // demuxer that refuses this gets a second chance through the older call.
            int rc = avformat_seek_file(format, streamIndex, INT64_MIN, ts, ts, 0);
            if (rc < 0) rc = av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
            if (rc < 0) return false;
            restartCounting(-1);
            return true;
        }
        // If the seek by stamp is refused, both rewinding the I/O to byte 0 and the demuxer's own
        // seek by bytes have to succeed.
        if (avformat_seek_file(format, streamIndex, INT64_MIN, origin, origin, 0) < 0 &&
            (avio_seek(format->pb, 0, SEEK_SET) < 0 ||
             avformat_seek_file(format, streamIndex, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BYTE) < 0)) {
            return false;
        }
        restartCounting(-1);  // stamps where there are any, else counted from 0
        return true;
    }

    // Decodes up to `target`, dropping what comes before it; false when the
    // stream resumed after it.
    bool decodeTo(int64_t target) {
        while (true) {
            if (pendingOffset >= pendingFrames()) {
                // Running out of audio before the target still counts as success; the position
                // then rests at the end.
                if (ended || !decodeMore()) return true;
                continue;
            }
            // The number of the first frame in `pending`, including those already handed out. For
            // a 1024-frame block starting at 4096 and a target of 5000, the offset below becomes
            // 904.
            const int64_t blockStart = nextFrame - pendingOffset;
            if (blockStart + pendingFrames() <= target) {
                nextFrame = blockStart + pendingFrames();
                pendingOffset = pendingFrames();
                continue;
            }
            if (blockStart > target) return false;  // landed late: resumes here
            pendingOffset = target - blockStart;
            nextFrame = target;
            return true;
        }
    }

    int64_t pendingFrames() const { return static_cast<int64_t>(pending.size() / 2); }

    // After a jump: the position of the next decoded block comes from its
    // time stamp (or, with `from` >= 0, from counting).
    void restartCounting(int64_t from) {
        // Drops frames the decoder still holds from the old place, and lets it take packets again
        // after it was drained. `failure` and `decodedAny` are not reset, as they describe the
        // stream as a whole.
        avcodec_flush_buffers(codec);
        pending.clear();
        pendingOffset = 0;
        inputDone = false;
        decoderDrained = false;
        ended = false;
        positionFromStamp = from < 0;
        nextFrame = from < 0 ? 0 : from;
    }

    // Decodes until one more block of samples is pending; false at the end.
    bool decodeMore() {
        while (true) {
            // Output is asked for before more input goes in, since one packet can yield several
            // frames. AVERROR(EAGAIN) means the decoder needs another packet.
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                bool ok = convertFrame();
                av_frame_unref(frame);
                if (ok) return true;
                continue;
            }
            if (rc == AVERROR_EOF) {
                finish();
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                // A decoding error does not stop the stream: the loop goes on with the next
                // packet, and finish() mentions the error only when no audio was decoded at all.
                ++decodeErrors;
                lastError = rc;
            }
            // After the last packet a null packet is sent once, which makes the decoder give up
            // the frames it still holds back. If it asks for input again after that, the stream is
            // over.
            if (inputDone) {
                if (decoderDrained) {
                    finish();
                    return false;
                }
                avcodec_send_packet(codec, nullptr);
                decoderDrained = true;
                continue;
            }
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                // A failed read ends the input just as a normal end does, so what came before it
                // still plays; the code is kept for the message in finish().
                if (rc != AVERROR_EOF) readError = rc;
                inputDone = true;
                continue;
            }
            if (packet->stream_index == streamIndex) {
                rc = avcodec_send_packet(codec, packet);
                if (rc < 0 && rc != AVERROR(EAGAIN)) {
                    ++decodeErrors;
                    lastError = rc;
                }
            }
            av_packet_unref(packet);
        }
    }

    bool convertFrame() {
        const int channels = frame->ch_layout.nb_channels;
        if (frame->nb_samples <= 0 || channels <= 0) return false;
        // The resampler fits one sample format, channel count and rate, and is rebuilt when a
        // frame differs. inRate keeps the frame's own value, even 0, so that the next frame like
        // it compares equal.
        if (resampler == nullptr || frame->format != inFormat || channels != inChannels || frame->sample_rate != inRate) {
            swr_free(&resampler);
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            const int from = frame->sample_rate > 0 ? frame->sample_rate : rate;
            // Same rate and layout in and out: only the sample format changes.
            // A chained stream that goes on at another rate is resampled to
            // the rate it started with.
            if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                    static_cast<AVSampleFormat>(frame->format), from, 0, nullptr) < 0 ||
                swr_init(resampler) < 0) {
                swr_free(&resampler);
                av_channel_layout_uninit(&layout);
                return false;
            }
            av_channel_layout_uninit(&layout);
            inFormat = frame->format;
            inChannels = channels;
            inRate = frame->sample_rate;
        }
        // At differing rates the output can be longer than the input, and samples held back from
        // earlier calls may come out too; swr_get_out_samples() gives an upper bound for both.
        const int capacity = std::max(frame->nb_samples, swr_get_out_samples(resampler, frame->nb_samples));
        interleaved.resize(static_cast<size_t>(capacity) * channels);
        // AV_SAMPLE_FMT_FLT is interleaved, so all channels share a single output plane.
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(interleaved.data())};
        int got = swr_convert(resampler, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
        if (got <= 0) return false;
        // Only the first block after a jump takes its number from a stamp; later ones are counted
        // on from there, so rounding in the stamps opens no gaps. A frame without a stamp keeps
        // the number restartCounting() set.
        if (positionFromStamp) {
            positionFromStamp = false;
            const int64_t stamp = frame->best_effort_timestamp;
            AVStream* st = format->streams[streamIndex];
            const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            if (stamp != AV_NOPTS_VALUE) {
                // Negative at the very start when the lead-in an encoder
                // asks to drop (Opus's pre-skip) comes back after a seek: the
                // seek drops it with everything else before its target.
                nextFrame = av_rescale_q(stamp - origin, st->time_base, AVRational{1, rate});
            }
        }
        foldToStereo(interleaved.data(), got, channels, pending);
        pendingOffset = 0;
        decodedAny = true;
        return true;
    }

    void finish() {
        ended = true;
        endFrame = nextFrame + (pendingFrames() - pendingOffset);
        // The first description stays, even when a seek leads to the end again.
        if (!failure.empty()) return;
        if (!decodedAny) {
            // The text has to start with "corrupt": open() and openAudioStream() test for that
            // prefix. A decoder error is preferred as the reason, then a read error, then a
            // general one.
            failure = "corrupt audio file (" + errorText(decodeErrors > 0 ? lastError : readError != 0 ? readError
                                                                                                        : AVERROR_INVALIDDATA) +
                      ")";
        } else if (exactLength && declaredFrames > 0 && endFrame + lengthSlackFrames(rate) < declaredFrames) {
            // At 44100 Hz the slack is 2048 + 4410 = 6458 frames, so a declared length of 441000
            // counts as truncated only when the audio ends before frame 434542.
            char text[160];
            snprintf(text, sizeof text, "truncated (%.1f of %.1f seconds present)", static_cast<double>(endFrame) / rate,
                     static_cast<double>(declaredFrames) / rate);
            failure = text;
        }
    }

public:
    // `io` calls back into this object, so it has to live as long as `io` does.
    std::unique_ptr<ByteSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int rate = 44100;
    bool canSeek = false;
    int64_t declaredFrames = -1;
    // Lets finish() compare the decoded length with the declared one; without it a short stream is
    // not called truncated.
    bool exactLength = false;
    int64_t nextFrame = 0;
    std::vector<float> pending;  // interleaved stereo
    // Frames of `pending` already handed out or dropped; once it reaches the block's length, the
    // next block has to be decoded.
    int64_t pendingOffset = 0;
    std::vector<float> interleaved;
    int inFormat = -1, inChannels = 0, inRate = 0;
    bool inputDone = false, decoderDrained = false, ended = false, positionFromStamp = false, decodedAny = false;
    int64_t endFrame = 0;
    int decodeErrors = 0;
    int lastError = 0;
    int readError = 0;
    std::string failure;
    AudioTags trackTags;
};

std::string tagValue(AVDictionary* from, const char* key) {
    AVDictionaryEntry* entry = av_dict_get(from, key, nullptr, 0);
    return entry != nullptr && entry->value != nullptr ? entry->value : std::string();
}

bool DecodedStream::open(std::unique_ptr<ByteSource> from, bool seekableInput, const std::string& nameHint,
                         std::string& problem) {
    source = std::move(from);
    canSeek = seekableInput;
    source->seekable = seekableInput;
    // This has to come from FFmpeg's allocator, because FFmpeg may free or replace the buffer
    // later.
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
    if (buffer == nullptr) {
        problem = "out of memory";
        return false;
    }
    // Without a seek callback FFmpeg reads strictly forward, as a pipe needs. Until this call
    // succeeds the buffer has no other owner, hence the av_free() below.
    io = avio_alloc_context(buffer, ioBufferBytes, 0, source.get(), readBytes, nullptr, canSeek ? seekBytes : nullptr);
    if (io == nullptr) {
        av_free(buffer);
        problem = "out of memory";
        return false;
    }
    io->seekable = canSeek ? AVIO_SEEKABLE_NORMAL : 0;
    format = avformat_alloc_context();
    if (format == nullptr) {
        problem = "out of memory";
        return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!canSeek) {
        // A pipe may bring the audio no faster than it plays (a live
        // stream): look at no more of it than it takes to know the format.
        format->probesize = 32768;
        format->max_analyze_duration = AV_TIME_BASE / 4;
    }
    // Chooses the message by what the source held: nothing at all, the start of a known audio
    // format, or something else. It returns false so that callers can pass its result straight on.
    auto refuse = [&](const std::string& damaged) {
        if (source->totalRead == 0) {
            problem = "empty file";
        } else if (startsWithKnownSignature(source->head, source->headSize)) {
            problem = damaged;
        } else {
            problem = "unsupported format (not an audio file FFmpeg can read)";
        }
        return false;
    };
    int rc = avformat_open_input(&format, nameHint.c_str(), nullptr, nullptr);
    if (rc < 0) {
        format = nullptr;  // freed by the failed open
        return refuse("corrupt audio file (damaged header)");
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return refuse("corrupt audio file (damaged header)");
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // Tested before the general negative case, because here there is audio but no decoder for it.
    if (streamIndex == AVERROR_DECODER_NOT_FOUND) {
        problem = "unsupported encoding";
        return false;
    }
    if (streamIndex < 0) return refuse("corrupt audio file (no audio in it)");
    AVStream* st = format->streams[streamIndex];
    for (int i = 0; i < static_cast<int>(format->nb_streams); ++i) {
        // Lets the demuxer skip other streams, such as a cover picture, instead of delivering
        // their packets.
        if (i != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVCodecParameters* parameters = st->codecpar;
    if (parameters->ch_layout.nb_channels <= 0 || parameters->sample_rate < 1000 || parameters->sample_rate > 768000) {
        return refuse("unsupported format (channel count or sample rate out of range)");
    }
    rate = parameters->sample_rate;
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, parameters) < 0) {
        problem = "out of memory";
        return false;
    }
    // Gives the decoder the unit of the packets' stamps, which it needs to correct them when it
    // trims samples.
    codec->pkt_timebase = st->time_base;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        problem = "unsupported encoding";
        return false;
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) {
        problem = "out of memory";
        return false;
    }
    // A length the format declares (not one guessed from the bit rate).
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        // The audio stream's own duration comes first, as the container's may cover other streams
        // too. The latter counts microseconds: 2500000 gives 110250 frames at 44100 Hz.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            declaredFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            declaredFrames = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
        }
        exactLength = declaredFrames > 0 && format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
    }
    // A length beyond any plausible track is treated as unknown, which also turns off the
    // truncation check in finish().
    if (declaredFrames > (int64_t(1) << 40)) declaredFrames = -1;
    trackTags.artist = tagValue(format->metadata, "artist");
    trackTags.title = tagValue(format->metadata, "title");
    // Some containers, Ogg among them, keep the tags with the stream rather than with the file.
    if (trackTags.artist.empty()) trackTags.artist = tagValue(st->metadata, "artist");
    if (trackTags.title.empty()) trackTags.title = tagValue(st->metadata, "title");

    // Something must decode: a file that opens but yields nothing is broken.
    if (!decodeMore()) {
        // Going through refuse() lets a source without a known audio signature be called
        // unsupported instead of corrupt.
        if (!failure.empty() && failure.rfind("corrupt", 0) == 0) return refuse(failure);
        problem = failure.empty() ? "no audio in the file (0 samples)" : failure;
        return false;
    }
    return true;
}

// Keeps a reference and copies no samples up front, so the clip has to outlive the stream and keep
// its samples in place.
class ClipStream : public AudioStream {
public:
    explicit ClipStream(const AudioClip& clip) : clip(clip) {}
    int sampleRate() const override { return clip.sampleRate; }
    int64_t frameCount() const override { return clip.frameCount(); }
    int64_t position() const override { return next; }
    int64_t read(float* stereo, int64_t frames) override {
        int64_t n = std::max<int64_t>(0, std::min(frames, clip.frameCount() - next));
        memcpy(stereo, clip.samples.data() + next * 2, static_cast<size_t>(n) * 2 * sizeof(float));
        next += n;
        return n;
    }
    bool seekable() const override { return true; }
    bool seek(int64_t frame) override {
        // Clamped to the clip's length, so read() finds at least zero frames left.
        next = std::max<int64_t>(0, std::min(frame, clip.frameCount()));
        return true;
    }
    const std::string& problem() const override { return none; }

private:
    const AudioClip& clip;
    int64_t next = 0;
    std::string none;
};

// The decoders' messages reach the terminal only when asked for; and no
// single allocation may exceed what any real track needs (a damaged header
// can declare a chunk of gigabytes, which the demuxer would otherwise try to
// allocate and clear).
void prepareLibraries(bool verbose) {
    // Both settings belong to the whole process, so the latest opened stream decides the log level
    // for the others as well.
    av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET);
    av_max_alloc(static_cast<size_t>(128) << 20);
}

}  // namespace

std::unique_ptr<AudioStream> openAudioStream(const std::string& path, std::string& problem, bool verbose) {
    prepareLibraries(verbose);
    auto source = std::make_unique<ByteSource>();
    bool canSeek = false;
    if (path == "-") {
        if (isatty(0)) {
            problem = "is a terminal, not audio (pipe a file in: ... | quavertix render - ...)";
            return nullptr;
        }
        source->fd = 0;
        // Moving by 0 changes nothing but fails on a pipe. The check for a regular file follows
        // because some devices accept lseek() as well.
        canSeek = lseek(0, 0, SEEK_CUR) >= 0;  // a file redirected in
        struct stat st;
        if (canSeek && (fstat(0, &st) != 0 || !S_ISREG(st.st_mode))) canSeek = false;
    } else {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            problem = errno == ENOENT ? "no such file" : strerror(errno);
            return nullptr;
        }
        // Opening a directory for reading would succeed, so it has to be ruled out before.
        if (S_ISDIR(st.st_mode)) {
            problem = "is a directory, not an audio file";
            return nullptr;
        }
        source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (source->fd < 0) {
            problem = std::string("cannot read: ") + strerror(errno);
            return nullptr;
        }
        source->ownsFd = true;
        // A named pipe or a device skips this block, keeps canSeek false and is read forward like
        // piped standard input.
        if (S_ISREG(st.st_mode)) {
            if (st.st_size == 0) {
                problem = "empty file";
                return nullptr;
            }
            canSeek = true;
            if (dataChunkRunsPastEnd(source->fd, static_cast<int64_t>(st.st_size))) {
                problem = "truncated (the data chunk runs past the end of the file)";
                return nullptr;
            }
        }
    }
    auto stream = std::make_unique<DecodedStream>();
    // The source moves into the stream below, but stays alive with it even when open() fails, so
    // its first bytes can still be looked at.
    ByteSource* bytes = source.get();
    if (!stream->open(std::move(source), canSeek, path == "-" ? std::string() : path, problem)) {
        if (path == "-" && problem == "empty file") problem = "nothing to read (empty input)";
        // An MP4 file usually keeps its index at the end, out of a pipe's reach.
        if (!canSeek && problem.rfind("corrupt", 0) == 0 && bytes->headSize >= 8 && memcmp(bytes->head + 4, "ftyp", 4) == 0) {
            problem = "cannot read this MP4/M4A file from a pipe (its index is at the end): give the file's name instead";
        }
        return nullptr;
    }
    return stream;
}

std::unique_ptr<AudioStream> openAudioMemory(const unsigned char* data, size_t size, std::string& problem, bool verbose) {
    prepareLibraries(verbose);
    if (size == 0) {
        problem = "empty file";
        return nullptr;
    }
    auto source = std::make_unique<ByteSource>();
    // The bytes are used in place, so the caller has to keep them for as long as the stream lives.
    source->memory = data;
    source->memorySize = size;
    auto stream = std::make_unique<DecodedStream>();
    if (!stream->open(std::move(source), true, std::string(), problem)) return nullptr;
    return stream;
}

std::unique_ptr<AudioStream> clipStream(const AudioClip& clip) { return std::make_unique<ClipStream>(clip); }

std::string audioSourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

}  // namespace qx
