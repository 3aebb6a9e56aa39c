#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// Tells a moving picture from a still one on a reduced picture: a grid of cells, each the mean
// blue, green and red of a sparse sample of its pixels, divided by the whole picture's mean of
// that colour, so that a change of light (a dimming room, a cloud before the sun, the camera's
// AE or white balance) changes nothing, while a red ball before green grass of the same
// brightness still does.
// Each new picture is compared with the one before, cell by cell, against how much that cell
// usually changes: a slow change never makes a step, a cell that always flickers (a clock's
// tenths) is learnt, and a one-off step of a few cells (a clock's seconds) is no move, as a move
// changes cells in two pictures in a row. A repeated picture (a tick without a new one) keeps
// the last answer. One thread at a time; nothing is allocated per picture.
class MotionDetector {
public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = 24;
    static constexpr int kMinSensitivity = 1;
    static constexpr int kMaxSensitivity = 100;
    // Cells that must change at once, in two pictures in a row, for the picture to move.
    static constexpr int kMovingCells = 3;

    // `sensitivity` 1 (only large, clear moves) to 100 (the smallest); `learnPictures`: how many
    // pictures the usual changes are learnt from before anything counts as a move.
    MotionDetector(int sensitivity, int learnPictures);

    // One picture of 0x00RRGGBB words, rows in either order. True when it moves.
    bool feed(const uint8_t* pixels, PictureSize size);
    // The cells that changed in the last new picture.
    int movingCells() const { return movingCells_; }

private:
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kColours = 3;
    static constexpr int kValues = kCells * kColours;  // blue, green and red of each cell in turn
    void reduce(const uint8_t* pixels, PictureSize size);
    void prepareSampling(PictureSize size);

    float threshold_;  // how many usual changes make a cell differ
    int learnPictures_;
    int pictures_ = 0;
    int movingCells_ = 0;
    bool changedBefore_ = false;  // the picture before changed enough cells
    bool moving_ = false;
    PictureSize sampled_{};
    std::vector<int> sampleColumns_;  // the sampled columns and their cell column
    std::vector<int> cellOfColumn_;
    int rowStep_ = 1;
    std::array<uint32_t, kValues> sums_{};
    std::array<uint32_t, kCells> counts_{};
    std::array<float, kValues> cells_{};
    std::array<float, kValues> previous_{};
    std::array<float, kValues> usualChange_{};
};

}  // namespace vistrel
