#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace vistrel {

// One thing a reader of a window would trip over.
struct DialogFinding {
    enum class Kind {
        TextCut,            // a text does not fit the control that shows it
        Overlap,            // two sibling controls cover each other; a frame around its contents does not count
        DuplicateMnemonic,  // one Alt+letter (or one letter in an open menu) leads to more than one place
        Oversize,           // the window is larger than the free area of its screen
    };
    Kind kind;
    QString window;   // the window's title, or the menu's title for a menu
    QString control;  // which control(s): object name or class, and the text
    QString detail;   // the shortfall in pixels, the overlapping area, the clashing texts, or the excess

    QString describe() const;
};

// Looks at a built, laid-out window as its reader would: does every text fit the rectangle of
// the control that shows it, do sibling controls stay apart, and does every mnemonic lead to
// one place only. Texts are measured with the control's own font where its style draws them.
// Only what is shown counts: hidden controls are skipped. The window's menu bar, when it has
// one, shares the window's Alt+letters, and each of its menus is checked on its own.
class DialogCheck {
public:
    static std::vector<DialogFinding> check(const QWidget* window);

    static std::vector<DialogFinding> textFit(const QWidget* window);
    static std::vector<DialogFinding> overlaps(const QWidget* window);
    static std::vector<DialogFinding> mnemonics(const QWidget* window);
    // Windows make room for every text, so a text too long for any room makes its window
    // outgrow the screen instead. The control named is the one whose text asks for the most
    // room in the direction that overflows (the likeliest culprit, not a proof). Not part of
    // check(): a test's larger font may outgrow a small screen by design.
    static std::vector<DialogFinding> oversize(const QWidget* window);
};

}  // namespace vistrel
