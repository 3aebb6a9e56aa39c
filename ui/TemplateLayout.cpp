#include "ui/TemplateLayout.h"

#include <algorithm>
#include <map>

namespace vistrel {

namespace {

// Room a right-aligned text keeps from whatever it grows towards.
constexpr int kSpacing = 4;

// One direction of the layout: x with rows as the other axis, or y with columns.
struct Axis {
    std::vector<int> start, size, want;  // template start and size, size the text wants
    std::vector<int> lo, hi;             // extent on the other axis
};

bool overlaps(int lo1, int hi1, int lo2, int hi2) { return std::max(lo1, lo2) < std::min(hi1, hi2); }

bool encloses(const std::vector<int>& groups, int outer, int inner) {
    for (int g = groups[inner]; g >= 0; g = groups[g])
        if (g == outer) return true;
    return false;
}

bool related(const std::vector<int>& groups, int a, int b) { return encloses(groups, a, b) || encloses(groups, b, a); }

// b comes after a on this axis: it starts where a ends or later, on a common row.
bool follows(const Axis& ax, int a, int b) {
    return ax.start[b] >= ax.start[a] + ax.size[a] && overlaps(ax.lo[a], ax.hi[a], ax.lo[b], ax.hi[b]);
}

// Smallest positions and sizes that meet every constraint, found by raising values until
// nothing changes: constraints only ever push forward, and they form no cycle.
void solve(const Axis& ax, const std::vector<int>& groups, std::vector<int>& pos, std::vector<int>& size) {
    const int n = static_cast<int>(ax.start.size());
    pos = ax.start;
    size = ax.want;

    struct After {
        int a, b, gap;
    };
    std::vector<After> after;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (a != b && !related(groups, a, b) && follows(ax, a, b))
                after.push_back({a, b, ax.start[b] - ax.start[a] - ax.size[a]});

    std::map<int, std::vector<int>> columns;  // boxes that share a template start
    for (int i = 0; i < n; ++i) columns[ax.start[i]].push_back(i);

    for (int round = 0; round < 4 * n + 8; ++round) {
        bool changed = false;
        const auto raise = [&changed](int& value, int atLeast) {
            if (value < atLeast) {
                value = atLeast;
                changed = true;
            }
        };
        for (const After& c : after) raise(pos[c.b], pos[c.a] + size[c.a] + c.gap);
        for (int i = 0; i < n; ++i) {
            const int g = groups[i];
            if (g < 0) continue;
            raise(pos[i], pos[g] + (ax.start[i] - ax.start[g]));
            const int padding = std::max(0, ax.start[g] + ax.size[g] - ax.start[i] - ax.size[i]);
            raise(size[g], pos[i] + size[i] + padding - pos[g]);
        }
        for (const auto& [start, members] : columns) {
            if (members.size() < 2) continue;
            int common = start;
            for (int i : members) common = std::max(common, pos[i]);
            for (int i : members) raise(pos[i], common);
        }
        if (!changed) break;
    }
}

int contentEnd(const std::vector<int>& start, const std::vector<int>& size) {
    int end = 0;
    for (size_t i = 0; i < start.size(); ++i) end = std::max(end, start[i] + size[i]);
    return end;
}

// A right-aligned text first takes the free room on its left, so that it stays flush with
// what it labels; the rest of what it needs grows to the right like any other box.
void growRightAlignedLeftwards(std::vector<TemplateLayout::Box>& boxes, const std::vector<int>& groups) {
    int topLeft = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (groups[i] < 0) topLeft = topLeft < 0 ? boxes[i].rect.left() : std::min(topLeft, boxes[i].rect.left());
    for (size_t i = 0; i < boxes.size(); ++i) {
        TemplateLayout::Box& b = boxes[i];
        const int extra = b.needed.width() - b.rect.width();
        if (b.align != templates::Align::Right || extra <= 0) continue;
        int barrier = groups[i] >= 0 ? boxes[groups[i]].rect.left() + kSpacing : std::max(0, topLeft);
        for (size_t j = 0; j < boxes.size(); ++j) {
            const QRect& o = boxes[j].rect;
            if (j == i || related(groups, int(i), int(j))) continue;
            if (o.left() + o.width() <= b.rect.left() &&
                overlaps(o.top(), o.bottom() + 1, b.rect.top(), b.rect.bottom() + 1))
                barrier = std::max(barrier, o.left() + o.width() + kSpacing);
        }
        const int taken = std::clamp(b.rect.left() - barrier, 0, extra);
        b.rect.setLeft(b.rect.left() - taken);
    }
}

// The dialog got wider: top-level boxes that reached its right margin follow it; a button
// moves, anything else stretches.
void followRightMargin(const std::vector<TemplateLayout::Box>& boxes, const std::vector<int>& groups, int oldEnd,
                       int newEnd, std::vector<int>& pos, std::vector<int>& size) {
    if (newEnd <= oldEnd) return;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QRect& r = boxes[i].rect;
        if (groups[i] >= 0 || std::abs(r.left() + r.width() - oldEnd) > 1 || pos[i] + size[i] >= newEnd) continue;
        if (boxes[i].button)
            pos[i] = newEnd - size[i];
        else
            size[i] = newEnd - pos[i];
    }
}

// Buttons that stood in a row keep their gaps: when one has moved on, the ones just before
// it follow, right to left.
void keepButtonRows(const std::vector<TemplateLayout::Box>& boxes, const std::vector<int>& groups,
                    std::vector<int>& pos, const std::vector<int>& size) {
    std::vector<int> order;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].button && groups[i] < 0) order.push_back(static_cast<int>(i));
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].rect.left() > boxes[b].rect.left(); });
    for (int lead : order) {
        const QRect& l = boxes[lead].rect;
        for (int j : order) {
            const QRect& o = boxes[j].rect;
            const int gap = l.left() - (o.left() + o.width());
            if (j == lead || gap < 0 || gap > l.height() || !overlaps(o.top(), o.bottom() + 1, l.top(), l.bottom() + 1))
                continue;
            pos[j] = std::max(pos[j], pos[lead] - gap - size[j]);
        }
    }
}

// A field stays as close to the control after it (a browse button, say) as the template put it.
void stretchFields(const std::vector<TemplateLayout::Box>& boxes, const std::vector<int>& groups,
                   const std::vector<int>& pos, std::vector<int>& size) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i].field) continue;
        const QRect& f = boxes[i].rect;
        int reach = -1;
        for (size_t j = 0; j < boxes.size(); ++j) {
            const QRect& o = boxes[j].rect;
            const int gap = o.left() - (f.left() + f.width());
            if (j == i || gap < 0 || gap > f.height() || related(groups, int(i), int(j)) ||
                !overlaps(o.top(), o.bottom() + 1, f.top(), f.bottom() + 1))
                continue;
            const int room = pos[j] - gap - pos[i];
            reach = reach < 0 ? room : std::min(reach, room);
        }
        if (reach > size[i]) size[i] = reach;
    }
}

}  // namespace

std::vector<int> TemplateLayout::enclosingGroups(const std::vector<Box>& boxes) {
    std::vector<int> groups(boxes.size(), -1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        long long smallest = -1;
        for (size_t g = 0; g < boxes.size(); ++g) {
            if (g == i || !boxes[g].group || !boxes[g].rect.contains(boxes[i].rect)) continue;
            if (boxes[i].group && boxes[i].rect == boxes[g].rect && g > i) continue;  // twins: the first encloses
            const long long area = static_cast<long long>(boxes[g].rect.width()) * boxes[g].rect.height();
            if (smallest < 0 || area < smallest) {
                smallest = area;
                groups[i] = static_cast<int>(g);
            }
        }
    }
    return groups;
}

TemplateLayout::Result TemplateLayout::layOut(const std::vector<Box>& given, QSize templateSize) {
    std::vector<Box> boxes = given;
    const std::vector<int> groups = enclosingGroups(boxes);
    growRightAlignedLeftwards(boxes, groups);
    const int n = static_cast<int>(boxes.size());

    Axis x;
    for (const Box& b : boxes) {
        x.start.push_back(b.rect.left());
        x.size.push_back(b.rect.width());
        x.want.push_back(std::max(b.rect.width(), b.needed.width()));
        x.lo.push_back(b.rect.top());
        x.hi.push_back(b.rect.top() + b.rect.height());
    }
    std::vector<int> left, width;
    solve(x, groups, left, width);
    const int oldRight = contentEnd(x.start, x.size);
    const int newRight = contentEnd(left, width);
    followRightMargin(boxes, groups, oldRight, newRight, left, width);
    keepButtonRows(boxes, groups, left, width);
    stretchFields(boxes, groups, left, width);

    Axis y;
    for (int i = 0; i < n; ++i) {
        const QRect& r = boxes[i].rect;
        y.start.push_back(r.top());
        y.size.push_back(r.height());
        y.want.push_back(std::max(r.height(), boxes[i].needed.height()));
        y.lo.push_back(left[i]);
        y.hi.push_back(left[i] + width[i]);
    }
    std::vector<int> top, height;
    solve(y, groups, top, height);

    Result result;
    for (int i = 0; i < n; ++i) result.rects.emplace_back(left[i], top[i], width[i], height[i]);
    const int rightMargin = std::max(0, templateSize.width() - oldRight);
    const int bottomMargin = std::max(0, templateSize.height() - contentEnd(y.start, y.size));
    result.size = QSize(std::max(templateSize.width(), newRight + rightMargin),
                        std::max(templateSize.height(), contentEnd(top, height) + bottomMargin));
    return result;
}

}  // namespace vistrel
