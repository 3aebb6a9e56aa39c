#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vistrel {

// The size of the pictures a recording holds. The viewfinder's own 320 x 240 is the classic
// size; the camera's own size and a size given on the command line come beside it.
struct PictureSize {
    static constexpr int kClassicWidth = 320;
    static constexpr int kClassicHeight = 240;
    // The largest side a picture may have anywhere in the program: a bigger one is refused.
    static constexpr int kLargestSide = 8192;

    int width = 0;
    int height = 0;

    static constexpr PictureSize classic() { return {kClassicWidth, kClassicHeight}; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool isClassic() const { return width == kClassicWidth && height == kClassicHeight; }
    friend bool operator==(const PictureSize&, const PictureSize&) = default;

    // The largest even size within this one (the encoders want even sides); empty when a side
    // is below 2 or above kLargestSide.
    PictureSize evenOrEmpty() const;
};

// The stored `picture_size` choices.
enum PictureSizeChoice : int32_t {
    kPictureSizeClassic = 0,  // 320 x 240, also any value this program does not know
    kPictureSizeCamera = 1,   // the size the camera sends
};

// What a recording records at: the classic size, the camera's own size (its even part; the
// classic size while the camera's is not known yet), or `fixed` when it is not empty.
PictureSize recordingPictureSize(int32_t choice, PictureSize fixed, PictureSize camera);

// "classic", "camera" or "WxH" (even sides, 16 to kLargestSide) as the command line takes
// them: the choice and, for WxH, the fixed size. Nothing for any other text.
struct PictureSizeArgument {
    int32_t choice = kPictureSizeClassic;
    PictureSize fixed;
};
std::optional<PictureSizeArgument> parsePictureSizeArgument(std::string_view text);

// Where a picture of `source` size lands inside `target` when scaled to fit without
// stretching, centred: the rest of the target stays black.
struct FitPlacement {
    int x = 0;
    int y = 0;  // from the top
    int width = 0;
    int height = 0;
};
FitPlacement fitInside(PictureSize source, PictureSize target);

}  // namespace vistrel
