// The picture size a recording gets, the command line's size words and the fit of one size
// into another.

#include <gtest/gtest.h>

#include "app/PictureSize.h"

using namespace vistrel;

TEST(PictureSize, CommandLineWords) {
    struct Case {
        const char* text;
        bool valid;
        int32_t choice;
        PictureSize fixed;
    };
    const Case cases[] = {
        {"classic", true, kPictureSizeClassic, {}},
        {"camera", true, kPictureSizeCamera, {}},
        {"1280x720", true, kPictureSizeClassic, {1280, 720}},
        {"16x8192", true, kPictureSizeClassic, {16, 8192}},
        {"641x480", false, 0, {}},   // odd
        {"640x14", false, 0, {}},    // too small
        {"8194x480", false, 0, {}},  // too large
        {"640X480", false, 0, {}},   // the cross is a small x
        {"640x", false, 0, {}},
        {"x480", false, 0, {}},
        {"640x480x2", false, 0, {}},
        {"-640x480", false, 0, {}},
        {"99999999999x2", false, 0, {}},
        {"", false, 0, {}},
        {"Camera", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parsePictureSizeArgument(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(parsed->choice, c.choice);
        EXPECT_EQ(parsed->fixed, c.fixed);
    }
}

TEST(PictureSize, WhatARecordingRecordsAt) {
    const PictureSize camera{1024, 680};
    EXPECT_EQ(recordingPictureSize(kPictureSizeClassic, {}, camera), PictureSize::classic());
    EXPECT_EQ(recordingPictureSize(7, {}, camera), PictureSize::classic());  // an unknown stored value
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {}, camera), camera);
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {}, {1023, 681}), (PictureSize{1022, 680}));
    // No picture yet, or one no encoder could take: the classic size.
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {}, {}), PictureSize::classic());
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {}, {1, 1}), PictureSize::classic());
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {}, {9000, 680}), PictureSize::classic());
    // A size from the command line wins over both.
    EXPECT_EQ(recordingPictureSize(kPictureSizeCamera, {640, 480}, camera), (PictureSize{640, 480}));
    EXPECT_EQ(recordingPictureSize(kPictureSizeClassic, {640, 480}, camera), (PictureSize{640, 480}));
}

TEST(PictureSize, FitKeepsTheShapeAndCentres) {
    struct Case {
        PictureSize source, target;
        FitPlacement expected;
    };
    const Case cases[] = {
        {{1024, 680}, {320, 240}, {0, 13, 320, 213}},   // wider: bars above and below
        {{1024, 680}, {1024, 680}, {0, 0, 1024, 680}},  // the same
        {{320, 240}, {1280, 720}, {160, 0, 960, 720}},  // narrower: bars at the sides
        {{640, 424}, {1024, 680}, {0, 1, 1024, 678}},  {{8192, 2}, {320, 240}, {0, 119, 320, 1}},  // at least a row
        {{0, 240}, {320, 240}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height << " in " << c.target.width << "x"
                                        << c.target.height);
        const FitPlacement p = fitInside(c.source, c.target);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}
