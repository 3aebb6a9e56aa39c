/*
 * Inspects a window's current geometry and texts and reports cut texts, overlapping controls,
 * access keys used twice and windows larger than their screen. The checks walk the child widgets
 * that are not hidden, entering containers but not self-contained controls, and compare what they
 * find in pixels or key codes. textRoom() supplies the measurements for both cut texts and
 * oversize windows. check() joins three of the checks, whereas oversize() has to be called
 * separately. Nothing in the window is changed, so it should be laid out and filled before it is
 * checked.
 */
#include "ui/DialogCheck.h"

#include "ui/ThemedButton.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <map>

namespace vistrel {

namespace {

// Widgets whose insides are their own business; everything else is a container to look into.
bool isLeaf(const QWidget* w) {
    // The casts accept subclasses too. QGroupBox is absent on purpose: it has a title to measure
    // and also children to visit. A scroll area counts as a leaf, so widgets inside it are not
    // visited.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QMenuBar*>(w) || qobject_cast<const QStatusBar*>(w) || qobject_cast<const QMenu*>(w);
}

// Child windows are left out because their positions are not relative to this parent. isHidden()
// is used instead of isVisible() so that children that were shown still count while their window
// itself is off screen.
std::vector<QWidget*> shownChildren(const QWidget* parent) {
    std::vector<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden()) shown.push_back(child);
    }
    return shown;
}

// Every shown control of the window, containers looked into.
void collect(const QWidget* parent, std::vector<QWidget*>& out) {
    for (QWidget* child : shownChildren(parent)) {
        // A container is recorded before its contents, so a group box's own title gets checked as
        // well.
        out.push_back(child);
        if (!isLeaf(child)) collect(child, out);
    }
}

// Doubled ampersands are parked as a control character while the single ones are removed, then
// come back as one. "Save && &Exit" becomes "Save & Exit"; removing single ampersands first would
// lose the visible one.
QString shownText(QString text) {
    // "&&" shows one "&"; a single "&" only marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QString nameOf(const QWidget* w) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    // Both values go into one arg() call, so a "%1" or "%2" inside a control's text is not taken
    // for a placeholder. A button might read: QPushButton "&OK".
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

// What the text needs against where the control's style lets it be drawn.
struct Room {
    QSize needed;
    QSize available;
};

// Fills `room` and returns true when the widget has a text to measure. On false `room` is
// untouched and must not be read. Sizes use the widget's own font and its present geometry.
bool textRoom(const QWidget* w, Room& room) {
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* style = w->style();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        // Plain font metrics would measure the tags of rich text as if they were letters.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText) return false;
        // QLabel treats "&" as a mnemonic mark only when it has a buddy; otherwise the character
        // is drawn and takes up width.
        const QString text = l->buddy() != nullptr ? shownText(l->text()) : l->text();
        const QRect area = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const int flags = l->wordWrap() ? int(Qt::TextWordWrap) : 0;
        // Wrapped text is laid out at the label's real width, so a shortage normally shows up in
        // height: text needing three 15 px lines in a label 30 px high is 15 px short. A single
        // word wider than the label still shows up in width. Unwrapped text gets a practically
        // unlimited width.
        const QRect bounds = fm.boundingRect(QRect(0, 0, l->wordWrap() ? area.width() : 1 << 20, 1 << 20),
                                             flags | int(Qt::AlignLeft | Qt::AlignTop), text);
        room = {bounds.size(), area.size()};
        return true;
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return false;
        const QSize text(fm.horizontalAdvance(shownText(b->text())), fm.height());
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        if (qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr) {
            const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
            // The style returns the area beside the indicator, so the box or circle and its gap do
            // not count as room for the caption. Only the width is taken from it; the height is
            // the whole button's.
            const QRect contents =
                style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
            room = {text, QSize(contents.width(), b->height())};
        } else if (qobject_cast<const ThemedButton*>(w) != nullptr) {
            // Drawn by the button itself: the caption belongs inside the dotted focus frame.
            room = {text, QSize(b->width() - 10, b->height() - 4)};
        } else {
            room = {text, style->subElementRect(QStyle::SE_PushButtonContents, &option, w).size()};
        }
        return true;
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return false;
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
        // The title may start where the style puts it and end as far in from the right edge.
        const int available = g->width() - 2 * std::max(0, label.left());
        room = {QSize(fm.horizontalAdvance(shownText(g->title())), fm.height()), QSize(available, g->height())};
        return true;
    }
    if (const auto* box = qobject_cast<const QComboBox*>(w)) {
        if (box->count() == 0) return false;
        int widest = 0;
        // Every entry is measured, not just the current one, since the user may select the widest
        // later.
        for (int i = 0; i < box->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        // The edit field excludes the arrow and the frame, which the text cannot use.
        room = {QSize(widest, fm.height()), field.size()};
        return true;
    }
    // Other widgets, such as edit fields whose contents can scroll, are not judged by their text.
    return false;
}

// A group frame may hold what lies wholly inside it.
bool nests(const QWidget* a, const QWidget* b) {
    // Both rectangles must be relative to the same parent, which holds for siblings. Touching the
    // frame's edge from inside still counts as within; one pixel outside does not. Both orders are
    // tried because either sibling may be the frame.
    const auto holds = [](const QWidget* outer, const QWidget* inner) {
        return qobject_cast<const QGroupBox*>(outer) != nullptr && outer->geometry().contains(inner->geometry());
    };
    return holds(a, b) || holds(b, a);
}

// The key code includes Alt and ignores letter case, so "&File" and "&find" land under the same
// Alt+F entry. Texts without a mnemonic give an empty sequence and are skipped.
void addMnemonic(std::map<int, QStringList>& seen, const QString& text) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) seen[key[0].toCombined()].append(text);
}

void reportClashes(const std::map<int, QStringList>& seen, const QString& where, std::vector<DialogFinding>& out) {
    for (const auto& [key, texts] : seen) {
        if (texts.size() < 2) continue;
        // For this kind the control field carries the key, such as Alt+F, and the detail lists
        // every text that claims it.
        out.push_back({DialogFinding::Kind::DuplicateMnemonic, where,
                       QKeySequence(key).toString(QKeySequence::PortableText), texts.join(QStringLiteral(" | "))});
    }
}

// Each menu has its own map, because a letter only has to be unique among the items open together;
// the same letter in a submenu is no clash. Submenu findings are added before those of the menu
// that contains them.
void checkMenu(const QMenu* menu, std::vector<DialogFinding>& out) {
    std::map<int, QStringList> seen;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        addMnemonic(seen, a->text());
        if (a->menu() != nullptr) checkMenu(a->menu(), out);
    }
    reportClashes(seen, shownText(menu->title()), out);
}

}  // namespace

// The meaning of `control` depends on the kind: a widget, a pair of widgets, a key or the widest
// text. That is why the oversize sentence puts the detail before it.
QString DialogFinding::describe() const {
    switch (kind) {
        case Kind::TextCut:
            return QStringLiteral("%1: %2 is cut: %3").arg(window, control, detail);
        case Kind::Overlap:
            return QStringLiteral("%1: %2 overlap: %3").arg(window, control, detail);
        case Kind::DuplicateMnemonic:
            return QStringLiteral("%1: %2 leads to %3").arg(window, control, detail);
        case Kind::Oversize:
            return QStringLiteral("%1 is too large for the screen: %2; the widest text: %3")
                .arg(window, detail, control);
    }
    return {};
}

std::vector<DialogFinding> DialogCheck::check(const QWidget* window) {
    std::vector<DialogFinding> all = textFit(window);
    // These are static member functions, so they can be called through plain pointers. Their
    // findings follow the cut texts in this order.
    for (auto part : {&DialogCheck::overlaps, &DialogCheck::mnemonics}) {
        std::vector<DialogFinding> more = part(window);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::vector<DialogFinding> DialogCheck::textFit(const QWidget* window) {
    std::vector<DialogFinding> out;
    std::vector<QWidget*> controls;
    collect(window, controls);
    for (const QWidget* w : controls) {
        Room room;
        if (!textRoom(w, room)) continue;
        // Positive means too little room. A text needing 120 x 15 px in 100 x 20 gives 20 and -5:
        // it is reported, and the negative value is printed as 0 px down.
        const int shortX = room.needed.width() - room.available.width();
        const int shortY = room.needed.height() - room.available.height();
        if (shortX <= 0 && shortY <= 0) continue;
        out.push_back({DialogFinding::Kind::TextCut, window->windowTitle(), nameOf(w),
                       QStringLiteral("needs %1 x %2 px, has %3 x %4 (short by %5 px across, %6 px down)")
                           .arg(room.needed.width())
                           .arg(room.needed.height())
                           .arg(room.available.width())
                           .arg(room.available.height())
                           .arg(std::max(0, shortX))
                           .arg(std::max(0, shortY))});
    }
    return out;
}

std::vector<DialogFinding> DialogCheck::oversize(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return {};
    // The available geometry leaves out areas such as a taskbar, and the frame geometry below
    // includes the title bar and borders, so the comparison covers the window as it stands on the
    // desktop.
    const QSize room = screen->availableGeometry().size();
    const QSize size = window->frameGeometry().size();
    std::vector<QWidget*> controls;
    collect(window, controls);
    std::vector<DialogFinding> out;
    // Each direction is judged separately, so one window can give two findings. At 1300 x 700 px
    // on a 1280 x 720 px area, only the width is reported, 20 px too wide.
    for (const bool across : {true, false}) {
        const int excess = across ? size.width() - room.width() : size.height() - room.height();
        if (excess <= 0) continue;
        const QWidget* largest = nullptr;
        int largestNeed = 0;  // the text that asks for the most room this way
        for (const QWidget* w : controls) {
            Room text;
            if (!textRoom(w, text)) continue;
            const int need = across ? text.needed.width() : text.needed.height();
            // The first of equally large texts wins. It is named as the likely cause even if it is
            // not cut itself; with no measurable text the finding names the layout instead.
            if (need > largestNeed) {
                largest = w;
                largestNeed = need;
            }
        }
        out.push_back({DialogFinding::Kind::Oversize, window->windowTitle(),
                       largest ? nameOf(largest) : QStringLiteral("its layout"),
                       QStringLiteral("it is %1 x %2 px, the screen offers %3 x %4 (%5 px too %6)")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(room.width())
                           .arg(room.height())
                           .arg(excess)
                           .arg(across ? QStringLiteral("wide") : QStringLiteral("high"))});
    }
    return out;
}

std::vector<DialogFinding> DialogCheck::overlaps(const QWidget* window) {
    std::vector<DialogFinding> out;
    std::vector<const QWidget*> parents{window};
    // `parents` grows while it is being walked, so the loop uses an index; iterators would be
    // invalidated by push_back. Only siblings are compared, because their geometries share one
    // coordinate system.
    for (size_t p = 0; p < parents.size(); ++p) {
        const std::vector<QWidget*> siblings = shownChildren(parents[p]);
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (!isLeaf(siblings[i])) parents.push_back(siblings[i]);
            // Starting at i + 1 visits each pair once and never pairs a widget with itself.
            for (size_t j = i + 1; j < siblings.size(); ++j) {
                const QRect common = siblings[i]->geometry() & siblings[j]->geometry();
                // Flush neighbours have no common pixels: two controls 100 px wide at x = 0 and x
                // = 100 pass, but with the second at 95 they share 5 px, provided their rows meet
                // as well.
                if (common.isEmpty() || nests(siblings[i], siblings[j])) continue;
                out.push_back({DialogFinding::Kind::Overlap, window->windowTitle(),
                               nameOf(siblings[i]) + QStringLiteral(" and ") + nameOf(siblings[j]),
                               QStringLiteral("%1 x %2 px in common").arg(common.width()).arg(common.height())});
            }
        }
    }
    return out;
}

std::vector<DialogFinding> DialogCheck::mnemonics(const QWidget* window) {
    std::vector<DialogFinding> out;
    // One map serves the whole window, nested containers and menu bar titles included, since these
    // keys compete for the same Alt combination.
    std::map<int, QStringList> seen;
    std::vector<QWidget*> controls;
    collect(window, controls);
    for (const QWidget* w : controls) {
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            addMnemonic(seen, b->text());
        } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
            addMnemonic(seen, g->title());
        } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
            // Without a buddy the label has nothing to pass the focus to, and its "&" is just
            // text.
            if (l->buddy() != nullptr) addMnemonic(seen, l->text());
        } else if (const auto* bar = qobject_cast<const QMenuBar*>(w)) {
            for (const QAction* title : bar->actions()) {
                if (!title->isVisible()) continue;
                addMnemonic(seen, title->text());
                // The items inside a menu go to checkMenu() and its separate map, so they do not
                // compete with the window's controls.
                if (title->menu() != nullptr) checkMenu(title->menu(), out);
            }
        }
    }
    reportClashes(seen, window->windowTitle(), out);
    return out;
}

}  // namespace vistrel
