// A video handed to the host's encoders: the pictures as a file's are, timed by the retrace rate,
// the sound under them as long as they are, and the encoders' failures said once.
#include "capture/private/video_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

constexpr std::size_t kLuma = std::size_t{hosts::kVideoWidth} * hosts::kVideoHeight;

struct Handed {
    std::uint64_t index, timestampUs, durationUs;
    std::uint64_t soundBefore;  // sound frames handed over before this picture
};

// Encoders that keep what they were given, and fail at the call asked for.
struct Kept {
    std::string opened;
    // Starts as a kind the tests do not ask for, so a match shows that Open received the right
    // one.
    hosts::RecordKind kind = hosts::RecordKind::Folder;
    std::vector<Handed> pictures;
    std::vector<std::vector<std::uint8_t>> planes;  // each picture's bytes
    std::vector<std::int16_t> sound;
    std::vector<std::uint64_t> soundFirsts;
    bool closed = false;
    // Which call fails: "open", "picture N", "sound", "close"; "" for none.
    std::string failAt;
};

// Holds a reference, so the Kept must be declared before the handover and outlive it.
class KeptEncoders final : public hosts::VideoEncoders {
  public:
    explicit KeptEncoders(Kept& kept) : kept_(kept) {}
    bool Open(const std::string& path, hosts::RecordKind kind, std::string& error) override {
        if (kept_.failAt == "open") return Refuse("no encoder for that", error);
        kept_.opened = path;
        kept_.kind = kind;
        return true;
    }
    bool Picture(std::span<const std::uint8_t> planes, std::uint64_t index,
                 std::uint64_t timestampUs, std::uint64_t durationUs, std::string& error) override {
        // Refuses before anything is kept, so "picture 2" leaves pictures 0 and 1.
        if (kept_.failAt == "picture " + std::to_string(index)) {
            return Refuse("the encoder gave up", error);
        }
        kept_.pictures.push_back({index, timestampUs, durationUs, kept_.sound.size() / 2});
        kept_.planes.emplace_back(planes.begin(), planes.end());
        return true;
    }
    bool Sound(std::span<const std::int16_t> stereo, std::uint64_t first,
               std::string& error) override {
        if (kept_.failAt == "sound") return Refuse("no sound encoder", error);
        // Each piece must start at the frame where the last one ended; a gap or an overlap fails
        // here. Sizes are halved because a stereo frame is two samples.
        EXPECT_EQ(first, kept_.sound.size() / 2) << "the sound follows on";
        kept_.soundFirsts.push_back(first);
        kept_.sound.insert(kept_.sound.end(), stereo.begin(), stereo.end());
        return true;
    }
    bool Close(std::string& error) override {
        // Set before the failure is chosen, so a Close that fails still counts as called.
        kept_.closed = true;
        return kept_.failAt == "close" ? Refuse("the muxer failed", error) : true;
    }

  private:
    static bool Refuse(const char* why, std::string& error) {
        error = why;
        return false;
    }
    Kept& kept_;
};

hosts::IndexedImage Screen(std::uint8_t index, std::uint8_t grey) {
    hosts::IndexedImage image;
    image.width = 320;
    image.height = 200;
    image.pixels.assign(320 * 200, 0);
    // One pixel, at column 7 of row 100, differs from the background, so successive screens change
    // very little. Index 0 would colour the whole background instead.
    image.pixels[320 * 100 + 7] = index;
    image.rgb[index * 3] = image.rgb[index * 3 + 1] = image.rgb[index * 3 + 2] = grey;
    return image;
}

// The sound's frames numbered by a ramp, so that a frame dropped, doubled or moved shows.
std::vector<std::int16_t> Ramp(std::uint64_t first, std::size_t frames) {
    std::vector<std::int16_t> stereo(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Values run from 1 to 30000 and then start again at 1, so no ramp sample is 0 and silence
        // can be told from sound. The right channel is the negative, so swapped channels show.
        stereo[2 * i] = static_cast<std::int16_t>((first + i) % 30000 + 1);
        stereo[2 * i + 1] = static_cast<std::int16_t>(-stereo[2 * i]);
    }
    return stereo;
}

TEST(VideoHandover, PicturesGoOverTimedByTheRetraceRateAfterTheSoundBeforeTheirEnd) {
    Kept kept;
    hosts::VideoHandover video(std::make_unique<KeptEncoders>(kept));
    std::string error;
    ASSERT_TRUE(video.Start("/out/clip.webm", hosts::RecordKind::Webm, error)) << error;
    EXPECT_EQ(kept.opened, "/out/clip.webm");
    EXPECT_EQ(kept.kind, hosts::RecordKind::Webm);
    // Sound comes in pieces of any size before each picture, as a run gives it.
    constexpr std::uint64_t kPictures = 75;
    std::uint64_t given = 0;
    for (std::uint64_t n = 0; n < kPictures; ++n) {
        // Before pictures 0, 3, 6 and so on the sound runs 100 frames past the picture's end; the
        // handover has to hold that back until the next picture.
        const std::uint64_t until = hosts::VideoSoundLength(n + 1) + (n % 3 == 0 ? 100 : 0);
        while (given < until) {
            // Pieces of at most 257 frames, so that their edges fall at varying places within a
            // picture.
            const std::size_t piece = std::min<std::uint64_t>(until - given, 257);
            video.AddSound(Ramp(given, piece).data(), piece);
            given += piece;
        }
        video.AddPicture(
            Screen(static_cast<std::uint8_t>(1 + n % 5), static_cast<std::uint8_t>(n)));
    }
    ASSERT_TRUE(video.Finish(error)) << error;
    EXPECT_TRUE(kept.closed);
    ASSERT_EQ(kept.pictures.size(), kPictures);
    for (std::uint64_t n = 0; n < kPictures; ++n) {
        SCOPED_TRACE(n);
        const Handed& p = kept.pictures[n];
        EXPECT_EQ(p.index, n);
        EXPECT_EQ(p.timestampUs, platform::RetraceTimeUs(n));
        // Each picture ends exactly where the next begins, so rounding to whole microseconds
        // leaves no gaps.
        EXPECT_EQ(p.timestampUs + p.durationUs, platform::RetraceTimeUs(n + 1));
        // Before a picture: the sound of the pictures before it, nothing of its own.
        EXPECT_EQ(p.soundBefore, hosts::VideoSoundLength(n));
    }
    // Each picture is the one a fresh maker makes of its screen, though only what changed is drawn.
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, kPictures - 1}) {
        // Full-size luma, then two chroma planes of a quarter each: 1 + 1/4 + 1/4 = 3/2. They
        // start at 0, kLuma and kLuma * 5/4.
        std::vector<std::uint8_t> fresh(kLuma * 3 / 2);
        hosts::VideoPictureMaker maker;
        maker.Make(Screen(static_cast<std::uint8_t>(1 + n % 5), static_cast<std::uint8_t>(n)),
                   {{fresh.data(), fresh.data() + kLuma, fresh.data() + kLuma * 5 / 4},
                    {hosts::kVideoWidth, hosts::kVideoWidth / 2, hosts::kVideoWidth / 2}});
        EXPECT_TRUE(kept.planes[n] == fresh) << "picture " << n;
    }
    // The sound as given, cut to the pictures' length.
    const std::uint64_t length = hosts::VideoSoundLength(kPictures);
    // Picture 74 brings no extra frames (74 % 3 is 2), so the sound given ends exactly here and
    // has to arrive whole.
    EXPECT_EQ(kept.sound, Ramp(0, length));
}

TEST(VideoHandover, TheSoundIsAsLongAsThePictureAndAFileWithoutOneIsBlack) {
    struct Case {
        const char* what;
        std::uint64_t pictures;
        std::uint64_t sound;           // frames given
        std::uint64_t wantedPictures;  // handed over
    };
    // The sound of exactly two pictures; one frame more needs a third, hence 3 black pictures for
    // two + 1.
    const std::uint64_t two = hosts::VideoSoundLength(2);
    const Case cases[] = {
        {"sound under every picture", 2, two, 2},
        {"sound short: silence under the last picture", 2, two - 500, 2},
        {"no sound: silence", 3, 0, 3},
        {"sound beyond the last picture: cut", 1, two + 7, 1},
        {"no picture: black for the sound's length", 0, two + 1, 3},
        {"no picture, no sound: one black picture", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kept kept;
        hosts::VideoHandover video(std::make_unique<KeptEncoders>(kept));
        std::string error;
        ASSERT_TRUE(video.Start("/out/clip.mp4", hosts::RecordKind::Mp4, error));
        // The first half is a ramp before the pictures, the rest silence after them. The
        // subtraction below keeps an odd frame: 7 splits into 3 and 4.
        video.AddSound(Ramp(0, c.sound / 2).data(), c.sound / 2);
        for (std::uint64_t n = 0; n < c.pictures; ++n) video.AddPicture(Screen(1, 200));
        video.AddSilence(c.sound - c.sound / 2);
        ASSERT_TRUE(video.Finish(error)) << error;
        ASSERT_EQ(kept.pictures.size(), c.wantedPictures);
        const std::uint64_t length = hosts::VideoSoundLength(c.wantedPictures);
        ASSERT_EQ(kept.sound.size(), length * 2);
        // The ramp as far as the pictures reach, then zeros, whether those were given as silence
        // or added as padding.
        std::vector<std::int16_t> wanted = Ramp(0, std::min(c.sound / 2, length));
        wanted.resize(length * 2, 0);
        EXPECT_EQ(kept.sound, wanted);
        if (c.pictures == 0) {
            const std::vector<std::uint8_t>& black = kept.planes.back();
            // Black in limited range is luma 16 with neutral chroma 128; kLuma is the first chroma
            // byte.
            EXPECT_EQ(black[0], 16);
            EXPECT_EQ(black[kLuma], 128);
        }
    }
}

TEST(VideoHandover, AFailureIsSaidOnceAndNothingMoreGoesOver) {
    struct Case {
        const char* failAt;
        bool starts;
        const char* said;  // by Start, TakeFailure or Finish
        // Pictures the encoders accepted. With "sound" it is 1: picture 0 goes over with no sound
        // before it, then the first sound is refused. With "close" all 4 are in before the
        // failure.
        std::size_t pictures;
    };
    const Case cases[] = {
        {"open", false, "cannot record /out/x.webm: no encoder for that", 0},
        {"picture 2", true, "recording /out/x.webm failed: the encoder gave up", 2},
        {"sound", true, "recording /out/x.webm failed: no sound encoder", 1},
        {"close", true, "recording /out/x.webm failed: the muxer failed", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        Kept kept;
        kept.failAt = c.failAt;
        hosts::VideoHandover video(std::make_unique<KeptEncoders>(kept));
        std::string error;
        ASSERT_EQ(video.Start("/out/x.webm", hosts::RecordKind::Webm, error), c.starts);
        if (!c.starts) {
            EXPECT_EQ(error, c.said);
            EXPECT_FALSE(video.Recording());
            continue;
        }
        std::optional<std::string> failure;
        for (int n = 0; n < 4; ++n) {
            // Every round repeats the same ramp, as this test compares no samples; KeptEncoders
            // checks positions alone.
            video.AddSound(Ramp(0, 700).data(), 700);
            video.AddPicture(Screen(1, 9));
            // Asked just until it answers: a second call would return nothing and overwrite the
            // message.
            if (!failure) failure = video.TakeFailure();
        }
        EXPECT_EQ(kept.pictures.size(), c.pictures);
        std::string finished;
        EXPECT_FALSE(video.Finish(finished));
        EXPECT_TRUE(kept.closed) << "the host lets go of its encoders";
        // Said once: as it happened, or else by Finish.
        EXPECT_EQ(failure.value_or(finished), c.said);
        // Exactly one of the two holds the message: "picture 2" and "sound" are told during the
        // loop and leave finished empty, "close" is told by Finish.
        EXPECT_TRUE(failure.has_value() != !finished.empty());
        EXPECT_FALSE(video.TakeFailure());
        EXPECT_FALSE(video.Recording());
    }
}

}  // namespace
