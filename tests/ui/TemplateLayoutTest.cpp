#include "ui/TemplateLayout.h"

#include <gtest/gtest.h>

using vistrel::TemplateLayout;
using vistrel::templates::Align;

namespace {

TemplateLayout::Box box(QRect r, QSize needed = {}, Align align = Align::Left, bool group = false, bool button = false,
                        bool field = false) {
    return {r, needed, align, group, button, field};
}

}  // namespace

// A row: label, field, unit label, button. The label needs 30 px more: everything after it
// on its row moves by 30, the row below stays, the dialog widens by 30 and the button row at
// the bottom right follows the margin together.
TEST(TemplateLayout, GrowthPushesTheRowAndTheRightMarginFollows) {
    const std::vector<TemplateLayout::Box> boxes{
        box({10, 10, 60, 12}, {90, 12}),                       // 0 label
        box({72, 8, 40, 16}),                                  // 1 field
        box({114, 10, 30, 12}),                                // 2 unit
        box({150, 8, 40, 16}, {}, Align::Left, false, true),   // 3 button at the right margin
        box({10, 40, 180, 12}),                                // 4 full-width check box below
        box({100, 70, 40, 16}, {}, Align::Left, false, true),  // 5 OK
        box({150, 70, 40, 16}, {}, Align::Left, false, true),  // 6 Cancel at the right margin
    };
    const auto r = TemplateLayout::layOut(boxes, {200, 100});
    EXPECT_EQ(r.rects[0], QRect(10, 10, 90, 12));
    EXPECT_EQ(r.rects[1].left(), 102);
    EXPECT_EQ(r.rects[2].left(), 144);
    EXPECT_EQ(r.rects[3].left(), 180);
    EXPECT_EQ(r.size, QSize(230, 100));
    EXPECT_EQ(r.rects[4], QRect(10, 40, 210, 12)) << "stretches to the new margin";
    EXPECT_EQ(r.rects[6].left(), 180);
    EXPECT_EQ(r.rects[5].left(), 130) << "OK keeps its gap to Cancel";
}

// A frame widens to keep its contents with the template's padding; what follows the frame
// moves; a right-aligned caption first takes the free room on its left.
TEST(TemplateLayout, FramesEncloseTheirContentsAndRightAlignedTextsGrowLeft) {
    const std::vector<TemplateLayout::Box> boxes{
        box({10, 10, 100, 60}, {}, Align::Left, true),  // 0 frame
        box({20, 30, 50, 12}, {120, 12}),               // 1 check box inside it
        box({120, 10, 40, 16}),                         // 2 button right of the frame
        box({60, 80, 40, 12}, {70, 12}, Align::Right),  // 3 right-aligned label
        box({102, 80, 50, 16}),                         // 4 what it labels
    };
    const auto groups = TemplateLayout::enclosingGroups(boxes);
    EXPECT_EQ(groups, (std::vector<int>{-1, 0, -1, -1, -1}));
    const auto r = TemplateLayout::layOut(boxes, {170, 100});
    EXPECT_EQ(r.rects[1], QRect(20, 30, 120, 12));
    EXPECT_EQ(r.rects[0], QRect(10, 10, 170, 60)) << "keeps its 40 px of padding on the right";
    EXPECT_EQ(r.rects[2].left(), 190);
    EXPECT_EQ(r.rects[3], QRect(30, 80, 70, 12));
    EXPECT_EQ(r.rects[4].left(), 102);
}

// A wrapping text that needs more lines grows downwards and pushes what lies below it.
TEST(TemplateLayout, TallerTextPushesWhatLiesBelow) {
    const std::vector<TemplateLayout::Box> boxes{
        box({10, 10, 80, 24}, {0, 36}), box({10, 40, 80, 16}),
        box({100, 40, 80, 16}),  // beside the one below it: keeps its row
    };
    const auto r = TemplateLayout::layOut(boxes, {190, 66});
    EXPECT_EQ(r.rects[0].height(), 36);
    EXPECT_EQ(r.rects[1].top(), 52);
    EXPECT_EQ(r.rects[2].top(), 52) << "shares the top edge of its row";
    EXPECT_EQ(r.size.height(), 78);
}

// A long check box widens the dialog; the browse button at the right margin follows it, and
// the entry field before it widens to keep the template's gap instead of leaving a hole.
TEST(TemplateLayout, FieldsWidenToKeepTheirGapToTheButtonAfterThem) {
    const std::vector<TemplateLayout::Box> boxes{
        box({10, 10, 160, 12}, {260, 12}),                            // 0 check box
        box({10, 30, 40, 12}, {60, 12}),                              // 1 label
        box({52, 28, 100, 16}, {}, Align::Left, false, false, true),  // 2 field
        box({154, 28, 16, 16}, {}, Align::Left, false, true),         // 3 "..." at the margin
    };
    const auto r = TemplateLayout::layOut(boxes, {180, 50});
    EXPECT_EQ(r.size.width(), 280);
    EXPECT_EQ(r.rects[3].left(), 254);
    EXPECT_EQ(r.rects[2], QRect(72, 28, 180, 16));
}
