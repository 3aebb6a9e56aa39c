/*
 * Turns a dialog template, measured in units relative to the font, into widgets on a client window
 * and keeps them laid out as their texts change. build() creates the controls in template order
 * through makeControl(), then wires label mnemonics and group box keys, which need the finished
 * set. Each control has an entry in placed_ with its template rectangle, its last assigned one and
 * the room its text needs. fitTexts() feeds these to TemplateLayout at the end of the build, after
 * setControlText() and when the client shows. buildMenuBar() and findAction() work apart from
 * this, on menu bars.
 */
#include "ui/DialogBuilder.h"

#include "ui/AppIcon.h"
#include "ui/TemplateLayout.h"
#include "ui/ThemedButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>

#include <functional>

namespace vistrel {

using templates::Align;
using templates::ControlKind;
using templates::ControlTemplate;
using templates::DialogTemplate;
using templates::MenuItemTemplate;

namespace {

// The arrows of an up-down control whose number lives in a partner edit. The user may
// have typed into the edit since the last step, so every step starts from the edit's text.
class UpDown : public QSpinBox {
public:
    // Only the arrows are of use here: the spin box's own line edit is hidden and it refuses the
    // focus, so a click on an arrow leaves the cursor in the partner. The event filter lets the
    // partner's Up and Down keys step as well.
    UpDown(QLineEdit* buddy, QWidget* parent) : QSpinBox(parent), buddy_(buddy) {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setFocusPolicy(Qt::NoFocus);
        lineEdit()->setFocusPolicy(Qt::NoFocus);
        lineEdit()->hide();
        if (buddy_ != nullptr) buddy_->installEventFilter(this);
    }

    // With a range of 1 to 100, a typed 12 steps up to 13, and a typed 500 is first cut to 100 and
    // stays there. Text that is no number, such as an empty edit, makes the step start from the
    // spin box's last value.
    void stepBy(int steps) override {
        if (buddy_ != nullptr) {
            bool ok = false;
            const qlonglong typed = buddy_->text().trimmed().toLongLong(&ok);
            if (ok) setValue(static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum())));
        }
        QSpinBox::stepBy(steps);
        if (buddy_ != nullptr) buddy_->setText(QString::number(value()));
    }

protected:
    // The edit's number may be anywhere in the range, so both arrows always work.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == buddy_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
        return QSpinBox::eventFilter(watched, event);
    }

private:
    QLineEdit* buddy_;
};

Qt::Alignment horizontal(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

// Decides which controls a label's mnemonic or a group box's key may lead to. A spin is left out
// because the focus belongs in its partner edit.
bool takesFocus(ControlKind k) {
    switch (k) {
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::BlackRectangle:
        case ControlKind::Icon:
        case ControlKind::Spin:
        case ControlKind::ProgressBar:
            return false;
        default:
            return true;
    }
}

// A group box's access key: the controls live beside the box, not inside it, so Qt's own
// handling (which looks at the box's children) finds nothing. The focus goes to the first
// control within the box's area that can take it; for radio buttons, the checked one of them.
class GroupBoxShortcut : public QObject {
public:
    GroupBoxShortcut(QGroupBox* box, std::vector<QWidget*> inside) : QObject(box), inside_(std::move(inside)) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return QObject::eventFilter(watched, event);
        for (QWidget* w : inside_) {
            if (!w->isEnabled() || !w->isVisibleTo(w->window()) || w->focusPolicy() == Qt::NoFocus) continue;
            if (auto* radio = qobject_cast<QRadioButton*>(w);
                radio && radio->group() && radio->group()->checkedButton())
                w = radio->group()->checkedButton();
            w->setFocus(Qt::ShortcutFocusReason);
            break;
        }
        // The shortcut is used up even when no control could take the focus, so the box's own
        // handling does not run.
        return true;
    }

private:
    std::vector<QWidget*> inside_;
};

// Calls back when the watched widget is about to show.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* watched, std::function<void()> onShow) : QObject(watched), onShow_(std::move(onShow)) {
        watched->installEventFilter(this);
    }

protected:
    // The filter sees the event before the widget does, so the callback's work is done before the
    // show is handled; the event is then passed on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) onShow_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onShow_;
};

// The room a control's text asks for; an empty dimension asks for nothing. A wrapping label
// keeps its template width unless one word alone is wider, and asks for the height its lines take.
QSize textNeeds(const QWidget* w, const QRect& base) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        // A default QSize is -1 by -1, so expandedTo() in fitTexts() ignores it.
        if (l->text().isEmpty()) return {};
        if (!l->wordWrap()) return l->sizeHint();
        const QFontMetrics fm = l->fontMetrics();
        int longestWord = 0;
        for (const QString& word : l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, fm.horizontalAdvance(word));
        const int width = std::max(base.width(), longestWord);
        // The two dimensions rest on different widths: with a template width of 200 and a longest
        // word of 60, the label asks for a width of 60 but for the height of its lines wrapped at
        // 200.
        return QSize(longestWord, l->heightForWidth(width));
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return {};
        if (qobject_cast<const QCheckBox*>(w) != nullptr || qobject_cast<const QRadioButton*>(w) != nullptr)
            return QSize(b->sizeHint().width(), 0);
        return QSize(ThemedButton::captionWidth(b->fontMetrics(), b->text()), 0);
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? QSize() : QSize(g->minimumSizeHint().width(), 0);
    if (const auto* box = qobject_cast<const QComboBox*>(w))
        return box->count() == 0 ? QSize() : QSize(box->sizeHint().width(), 0);
    return {};
}

}  // namespace

DialogBuilder::DialogBuilder(QWidget* client, const DialogTemplate& dialogTemplate) : client_(client) {
    build(dialogTemplate);
}

// An unknown template id builds nothing, and control() then returns null for every id.
DialogBuilder::DialogBuilder(QWidget* client, int templateId) : client_(client) {
    if (const DialogTemplate* t = templates::dialogTemplate(templateId)) build(*t);
}

// The product is taken in 64 bits so it cannot overflow. 7 units at unit size 6 and divisor 4 give
// 42, and (42 + 2) / 4 = 11 for an exact 10.5. The sign is taken off first because integer
// division cuts toward zero: -7 gives -11 as well.
int DialogBuilder::dluToPixels(int dlu, int unitSize, int divisor) {
    // Rounded to the nearest pixel, halves away from zero.
    const long long product = static_cast<long long>(dlu) * unitSize;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

// Averages 52 letters and rounds in whole numbers: a width of 338 gives 338 / 26 = 13, then (13 +
// 1) / 2 = 7 for an exact 6.5. The minimum of 1 keeps horizontal sizes from collapsing to zero.
int DialogBuilder::averageLetterWidth(const QFontMetrics& fm) {
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return std::max(1, (width / 26 + 1) / 2);
}

int DialogBuilder::toPixelsX(int dlu) const { return dluToPixels(dlu, avgCharWidth_, 4); }

int DialogBuilder::toPixelsY(int dlu) const { return dluToPixels(dlu, lineHeight_, 8); }

// Rounds the edges, not the size, so that neighbours in the template still meet. With a letter
// width of 6, x 5 and width 5 give edges at 8 and 15, a width of 7; rounding the width by itself
// would give 8 and overlap the next control.
QRect DialogBuilder::toPixels(int x, int y, int width, int height) const {
    const int left = toPixelsX(x);
    const int top = toPixelsY(y);
    return QRect(left, top, toPixelsX(x + width) - left, toPixelsY(y + height) - top);
}

void DialogBuilder::build(const DialogTemplate& t) {
    const QFontMetrics fm(QApplication::font());
    avgCharWidth_ = averageLetterWidth(fm);
    lineHeight_ = fm.height();

    // A client embedded in another window keeps its title and flags. setWindowFlags() replaces the
    // whole set and hides a window already shown, so the build belongs before the first show.
    if (client_->isWindow()) {
        client_->setWindowTitle(QString::fromUtf8(t.caption));
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint;
        if (t.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
        client_->setWindowFlags(flags);
    }
    templateSize_ = QSize(toPixelsX(t.width), toPixelsY(t.height));
    client_->setFixedSize(templateSize_);

    // A spin attaches itself to the edit just before it in the template, so makeControl() is
    // handed the last control made.
    QWidget* previous = nullptr;
    // Labels are only noted in the loop, since the controls they lead to come later in the
    // template and do not exist yet.
    std::vector<std::pair<QLabel*, size_t>> mnemonicLabels;
    std::vector<QWidget*> made;
    QButtonGroup* radioGroup = nullptr;
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        QWidget* w = makeControl(c, previous);
        made.push_back(w);
        if (c.kind == ControlKind::RadioButton) {
            // A group runs from one groupStart radio button to the next; other kinds of control in
            // between do not end it.
            if (c.groupStart || radioGroup == nullptr) radioGroup = new QButtonGroup(client_);
            radioGroup->addButton(static_cast<QRadioButton*>(w));
        }
        if (c.kind == ControlKind::Label && QString::fromUtf8(c.text).contains(QLatin1Char('&')))
            mnemonicLabels.emplace_back(static_cast<QLabel*>(w), i);
        if (c.disabled) w->setEnabled(false);
        // A control with a negative id cannot be looked up, and of two with the same id the later
        // one is found.
        if (c.id >= 0) controls_[c.id] = w;
        previous = w;
    }
    // A label's mnemonic moves the focus to the next control that can take it.
    for (auto& [labelWidget, index] : mnemonicLabels) {
        // made runs parallel to t.controls, so one index serves both. A label with no focusable
        // control after it gets no buddy.
        for (size_t j = index + 1; j < t.controls.size(); ++j) {
            if (takesFocus(t.controls[j].kind)) {
                labelWidget->setBuddy(made[j]);
                break;
            }
        }
    }
    connectGroupBoxShortcuts(t, made);
    fitTexts();
    // Lists get their entries after the build; they count from the moment the dialog shows.
    showWatcher_ = new ShowWatcher(client_, [this] { fitTexts(); });
}

// The watcher is a child of the client and its callback holds this builder. As a member of a
// dialog the builder dies before the QWidget part, so the watcher must go with it.
DialogBuilder::~DialogBuilder() { delete showWatcher_.data(); }

void DialogBuilder::connectGroupBoxShortcuts(const DialogTemplate& t, const std::vector<QWidget*>& made) {
    // Compares template units, so stretching by fitTexts() does not matter. Touching edges count
    // as inside, and a control in a nested box belongs to the outer box too.
    auto within = [](const ControlTemplate& box, const ControlTemplate& c) {
        return c.x >= box.x && c.y >= box.y && c.x + c.width <= box.x + box.width &&
               c.y + c.height <= box.y + box.height;
    };
    for (size_t i = 0; i < t.controls.size(); ++i) {
        if (t.controls[i].kind != ControlKind::GroupBox) continue;
        std::vector<QWidget*> inside;
        for (size_t j = 0; j < t.controls.size(); ++j)
            if (j != i && takesFocus(t.controls[j].kind) && within(t.controls[i], t.controls[j]))
                inside.push_back(made[j]);
        // A box's text may get its access key only from a language file: every box listens.
        new GroupBoxShortcut(static_cast<QGroupBox*>(made[i]), std::move(inside));
    }
}

// Each pass starts again from the base rectangles, so repeated calls do not add up. The needed
// size only grows: once a long caption has widened a control, a shorter one does not narrow it.
void DialogBuilder::fitTexts() {
    std::vector<TemplateLayout::Box> boxes;
    for (Placed& p : placed_) {
        p.needed = p.needed.expandedTo(textNeeds(p.widget, p.base));
        boxes.push_back({p.base, p.needed, p.align, p.group, p.button, p.field});
    }
    const TemplateLayout::Result laid = TemplateLayout::layOut(boxes, templateSize_);
    for (size_t i = 0; i < placed_.size(); ++i) {
        Placed& p = placed_[i];
        // A control found away from its last assigned rectangle was moved from outside. Its
        // assigned value stays as it is, so later passes leave it alone too, unless it is moved
        // back.
        if (p.widget->geometry() != p.assigned) continue;  // its window placed it
        if (laid.rects[i] != p.assigned) p.widget->setGeometry(laid.rects[i]);
        p.assigned = laid.rects[i];
    }
    if (client_->size() != laid.size) client_->setFixedSize(laid.size);
}

QWidget* DialogBuilder::makeControl(const ControlTemplate& c, QWidget* previous) {
    const QString text = QString::fromUtf8(c.text);
    // Not final yet: the icon, spin and list cases adjust it before it is applied and recorded
    // below.
    QRect geometry = toPixels(c.x, c.y, c.width, c.height);
    QWidget* w = nullptr;

    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto* b = new ThemedButton(text, client_);
            if (c.kind == ControlKind::DefaultPushButton) b->setDefault(true);
            w = b;
            break;
        }
        case ControlKind::CheckBox:
            w = new QCheckBox(text, client_);
            break;
        case ControlKind::RadioButton: {
            auto* r = new QRadioButton(text, client_);
            r->setAutoExclusive(false);  // the builder's button group does it
            w = r;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(text, client_);
            break;
        case ControlKind::Label: {
            auto* l = new QLabel(text, client_);
            // Keeps QLabel from reading a text that looks like markup as rich text.
            l->setTextFormat(Qt::PlainText);
            // Only a label more than one line high wraps; a single-line one widens instead.
            l->setWordWrap(geometry.height() >= 2 * QFontMetrics(QApplication::font()).height());
            l->setAlignment(horizontal(c.align) | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::BlackRectangle: {
            auto* f = new QFrame(client_);
            QPalette pal = f->palette();
            pal.setColor(QPalette::Window, Qt::black);
            f->setPalette(pal);
            f->setAutoFillBackground(true);
            w = f;
            break;
        }
        case ControlKind::Icon: {
            auto* l = new QLabel(client_);
            l->setPixmap(appIconPixmap(32));
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // An icon control takes the icon's own size, whatever the template says.
            geometry.setSize(QSize(32, 32));
            w = l;
            break;
        }
        case ControlKind::NumberEdit: {
            auto* e = new QLineEdit(client_);
            // Takes digits and the empty text but no sign. It limits typing, not setText(), and
            // sets no range.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
            e->setAlignment(horizontal(c.align) | Qt::AlignVCenter);
            w = e;
            break;
        }
        case ControlKind::TextEdit:
            w = new QLineEdit(text, client_);
            break;
        case ControlKind::MultiLineEdit: {
            auto* e = new QPlainTextEdit(text, client_);
            e->setReadOnly(true);
            w = e;
            break;
        }
        case ControlKind::Spin: {
            // Null when the control before is no line edit; the spin then keeps its template
            // rectangle and steps a value of its own.
            auto* buddy = qobject_cast<QLineEdit*>(previous);
            auto* s = new UpDown(buddy, client_);
            if (buddy != nullptr) {
                // Sits inside the partner's rectangle at its right edge; the partner gives way.
                const QRect b = buddy->geometry();
                // For an edit at x 10, 40 wide, and a spin 12 wide, the spin goes to x 38 and the
                // edit shrinks to 28.
                const int sw = geometry.width();
                geometry = QRect(b.x() + b.width() - sw, b.y(), sw, b.height());
                buddy->setGeometry(b.x(), b.y(), std::max(0, b.width() - sw), b.height());
                // The partner was recorded at its full width. Left so, fitTexts() would take the
                // narrowed edit for one moved from outside and stop placing it.
                for (Placed& p : placed_) {
                    if (p.widget == buddy) p.base = p.assigned = buddy->geometry();
                }
            }
            w = s;
            break;
        }
        case ControlKind::Slider: {
            auto* s = new QSlider(Qt::Horizontal, client_);
            s->setTickPosition(QSlider::NoTicks);
            w = s;
            break;
        }
        case ControlKind::DropDownList: {
            auto* box = new QComboBox(client_);
            box->setEditable(false);
            box->setInsertPolicy(QComboBox::InsertAtBottom);
            // The template's height covers the opened list. With a closed height of 24 and 18 per
            // item, a height of 114 shows (114 - 24) / 18 = 5 items before scrolling; the widget
            // itself gets the closed height.
            const int closedHeight = box->sizeHint().height();
            const int itemHeight = std::max(1, box->fontMetrics().height() + 2);
            box->setMaxVisibleItems(std::max(1, (geometry.height() - closedHeight) / itemHeight));
            geometry.setHeight(closedHeight);
            w = box;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* p = new QProgressBar(client_);
            p->setTextVisible(false);
            p->setRange(0, 100);
            p->setValue(0);
            w = p;
            break;
        }
    }

    w->setGeometry(geometry);
    if (c.id >= 0) w->setObjectName(QStringLiteral("control%1").arg(c.id));
    const bool isButton = c.kind == ControlKind::PushButton || c.kind == ControlKind::DefaultPushButton;
    const bool isField = c.kind == ControlKind::TextEdit || c.kind == ControlKind::DropDownList;
    // The final rectangle is recorded twice: as the base each layout starts from and as the one
    // last assigned.
    placed_.push_back({w, geometry, c.align, c.kind == ControlKind::GroupBox, isButton, isField, geometry, QSize()});
    w->show();
    return w;
}

QWidget* DialogBuilder::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// This and the typed lookups below return null both for an unknown id and for a control of another
// type.
ThemedButton* DialogBuilder::button(int id) const { return qobject_cast<ThemedButton*>(control(id)); }
QLabel* DialogBuilder::label(int id) const { return qobject_cast<QLabel*>(control(id)); }
QLineEdit* DialogBuilder::lineEdit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }
QCheckBox* DialogBuilder::checkBox(int id) const { return qobject_cast<QCheckBox*>(control(id)); }
QRadioButton* DialogBuilder::radioButton(int id) const { return qobject_cast<QRadioButton*>(control(id)); }
QGroupBox* DialogBuilder::groupBox(int id) const { return qobject_cast<QGroupBox*>(control(id)); }
QComboBox* DialogBuilder::comboBox(int id) const { return qobject_cast<QComboBox*>(control(id)); }
QSlider* DialogBuilder::slider(int id) const { return qobject_cast<QSlider*>(control(id)); }
// After typing, read the partner edit for the number: the spin's own value catches up at the next
// step.
QSpinBox* DialogBuilder::spin(int id) const { return qobject_cast<QSpinBox*>(control(id)); }
QProgressBar* DialogBuilder::progressBar(int id) const { return qobject_cast<QProgressBar*>(control(id)); }
QPlainTextEdit* DialogBuilder::textBox(int id) const { return qobject_cast<QPlainTextEdit*>(control(id)); }

QFrame* DialogBuilder::frame(int id) const {
    QWidget* w = control(id);
    // Labels and text boxes derive from QFrame too; only the plain frames count.
    return w != nullptr && w->metaObject() == &QFrame::staticMetaObject ? static_cast<QFrame*>(w) : nullptr;
}

// Check boxes and radio buttons go through the button case. An unknown id turns every cast into
// null and, like a control without settable text such as a list, returns false without a new
// layout.
bool DialogBuilder::setControlText(int id, const QString& text) {
    QWidget* w = control(id);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        t->setPlainText(text);
    } else {
        return false;
    }
    fitTexts();
    return true;
}

// When either side is null nothing changes and the caller keeps the replacement; otherwise the old
// control's parent owns it. The old control is destroyed here, so look it up again by id rather
// than keeping a pointer.
QWidget* DialogBuilder::replaceControl(int id, QWidget* replacement) {
    QWidget* old = control(id);
    if (old == nullptr || replacement == nullptr) return nullptr;
    QWidget* parent = old->parentWidget();
    replacement->setParent(parent);
    replacement->setGeometry(old->geometry());
    replacement->setEnabled(old->isEnabled());
    replacement->setObjectName(old->objectName());
    replacement->stackUnder(old);
    // Must run while the old control is alive: the replacement is put right behind it in the tab
    // order and so inherits its place.
    QWidget::setTabOrder(old, replacement);
    // Labels that pointed at the old control follow it to the new one.
    for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->buddy() == old) l->setBuddy(replacement);
    }
    controls_[id] = replacement;
    for (Placed& p : placed_) {
        // The entry keeps its rectangles, so the replacement is laid out just as the old control
        // was.
        if (p.widget == old) p.widget = replacement;
    }
    delete old;
    replacement->show();
    return replacement;
}

void DialogBuilder::buildMenuBar(QMenuBar* bar, const std::vector<MenuItemTemplate>& menu) {
    // A lambda cannot name itself, so it receives itself as an argument to descend into submenus.
    // Null text marks a separator and is tested first, before the text is converted; command 0
    // marks a submenu; other commands become the action's data, where findAction() looks for them.
    auto fill = [](auto& self, QMenu* target, const std::vector<MenuItemTemplate>& items) -> void {
        for (const MenuItemTemplate& item : items) {
            if (item.text == nullptr) {
                target->addSeparator();
            } else if (item.command == 0) {
                QMenu* sub = target->addMenu(QString::fromUtf8(item.text));
                sub->menuAction()->setData(0);
                self(self, sub, item.submenu);
            } else {
                QAction* a = target->addAction(QString::fromUtf8(item.text));
                a->setData(item.command);
            }
        }
    };
    for (const MenuItemTemplate& title : menu) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title.text));
        m->menuAction()->setData(0);
        fill(fill, m, title.submenu);
    }
}

QAction* DialogBuilder::findAction(const QMenuBar* bar, int command) {
    // Goes depth first, so the first match in menu order wins. An action with a submenu is
    // searched but not matched itself, and null means the command was not found.
    auto search = [command](auto& self, const QList<QAction*>& actions) -> QAction* {
        for (QAction* a : actions) {
            if (QMenu* sub = a->menu()) {
                if (QAction* found = self(self, sub->actions())) return found;
            } else if (!a->isSeparator() && a->data().toInt() == command) {
                return a;
            }
        }
        return nullptr;
    };
    return bar == nullptr ? nullptr : search(search, bar->actions());
}

}  // namespace vistrel
