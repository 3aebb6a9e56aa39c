#pragma once

#include "resources/templates/DialogTemplate.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace vistrel {

// Moves a template's controls apart so that every text gets the room it asks for.
//
// Plain geometry, no widgets: each box comes with its template rectangle (pixels) and the
// size its text needs. A box that needs more room grows (a right-aligned one first into the
// free room on its left), and whatever lies after it on the same row (or column) moves by as
// much as it grew, keeping the template's gaps. Group frames move their contents with them and
// widen to keep enclosing them with the template's padding. Boxes that started on a common left
// or top edge keep sharing it. When the dialog widens, what touched its right margin follows:
// frames and fields stretch, a row of buttons moves; a field whose neighbour moved further than
// the field itself widens to keep its gap. Nothing ever shrinks below its template size.
class TemplateLayout {
public:
    struct Box {
        QRect rect;    // as built from the template
        QSize needed;  // what its text needs; an empty dimension asks for nothing
        templates::Align align = templates::Align::Left;
        bool group = false;   // a frame that encloses the boxes lying inside it
        bool button = false;  // moves rather than stretches to follow the right margin
        bool field = false;   // an entry field or list: stretches to keep its gap to what follows it
    };

    struct Result {
        std::vector<QRect> rects;  // one per box, in the given order
        QSize size;                // the dialog's client size
    };

    static Result layOut(const std::vector<Box>& boxes, QSize templateSize);

    // Index of the innermost group frame that encloses box i, or -1.
    static std::vector<int> enclosingGroups(const std::vector<Box>& boxes);
};

}  // namespace vistrel
