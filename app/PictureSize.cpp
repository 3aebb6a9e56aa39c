/*
 * Turns command-line text into a size choice, settles a recording's size from that choice and the
 * camera's, and fits one picture centred inside another.
 */
#include "app/PictureSize.h"

#include <algorithm>
#include <charconv>

namespace vistrel {

namespace {

constexpr int kSmallestFixedSide = 16;

std::optional<int> parseSide(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters refuse the side: in "640x480x2" the second side reads "480x2" and fails.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < kSmallestFixedSide || value > PictureSize::kLargestSide || value % 2 != 0) return std::nullopt;
    return value;
}

}  // namespace

PictureSize PictureSize::evenOrEmpty() const {
    // The limit is tested before rounding down, so a side of 8193 gives an empty size, not 8192.
    if (width < 2 || height < 2 || width > kLargestSide || height > kLargestSide) return {};
    return {width & ~1, height & ~1};
}

PictureSize recordingPictureSize(int32_t choice, PictureSize fixed, PictureSize camera) {
    // A fixed size wins over the choice, so the classic choice that parsePictureSizeArgument
    // returns with WxH does not matter here.
    if (!fixed.empty()) return fixed;
    if (choice != kPictureSizeCamera) return PictureSize::classic();
    const PictureSize own = camera.evenOrEmpty();
    return own.empty() ? PictureSize::classic() : own;
}

std::optional<PictureSizeArgument> parsePictureSizeArgument(std::string_view text) {
    if (text == "classic") return PictureSizeArgument{kPictureSizeClassic, {}};
    if (text == "camera") return PictureSizeArgument{kPictureSizeCamera, {}};
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos) return std::nullopt;
    const auto width = parseSide(text.substr(0, cross));
    const auto height = parseSide(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return PictureSizeArgument{kPictureSizeClassic, {*width, *height}};
}

FitPlacement fitInside(PictureSize source, PictureSize target) {
    if (source.empty() || target.empty()) return {};
    FitPlacement p;
    const int64_t sw = source.width, sh = source.height;
    // Cross-multiplying compares the aspect ratios without division: 1920x1080 into 320x240 gives
    // 460800 >= 345600, so the width fills, the height becomes 180 and y is 30.
    if (sw * target.height >= sh * target.width) {
        p.width = target.width;
        // Adding half the divisor rounds to nearest; a very flat source still keeps one row.
        p.height = static_cast<int>(std::max<int64_t>(1, (sh * target.width + sw / 2) / sw));
    } else {
        p.height = target.height;
        p.width = static_cast<int>(std::max<int64_t>(1, (sw * target.height + sh / 2) / sh));
    }
    p.width = std::min(p.width, target.width);
    p.height = std::min(p.height, target.height);
    p.x = (target.width - p.width) / 2;
    p.y = (target.height - p.height) / 2;
    return p;
}

}  // namespace vistrel
