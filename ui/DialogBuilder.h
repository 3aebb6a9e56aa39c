#pragma once

#include "resources/templates/DialogTemplate.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFontMetrics;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace vistrel {

class ThemedButton;

// Builds a dialog's controls from one of our templates and finds them again by id.
//
// Controls become children of `client` at absolute positions. Dialog units turn into
// pixels through the application font: x px = dlu * averageCharWidth / 4 and
// y px = dlu * height / 8, rounded to the nearest pixel; a control's right and bottom
// edges are converted as edges, so neighbours stay flush. averageCharWidth is the mean
// advance of the 52 Latin letters, rounded: a font's declared average width is often well
// below what its captions really take, and the templates were laid out for real text.
// `client` gets the template's size as its fixed size; when it is a window it also gets the
// caption and title-bar buttons. A window that adds a menu bar or status bar around the
// controls passes a container widget as `client` instead.
//
// Template positions are the starting point, not a promise: every text keeps all the room it
// needs (TemplateLayout). A label, check box, radio button, button, group frame or list that
// needs more than its template rectangle grows, what lies after it moves along, and the
// client grows with them. This happens when the dialog is built, whenever setControlText
// changes a text, and when the client is shown (lists are filled by then). A control that its
// window has placed itself (its geometry changed since the builder set it) is left where it is.
// Sizes only ever grow during a dialog's life, so a text changing back and forth does not
// make the dialog jump.
//
// Kinds map onto widgets as follows:
//   PushButton, DefaultPushButton -> ThemedButton (the default one is the dialog default)
//   CheckBox -> QCheckBox; RadioButton -> QRadioButton, exclusive per group
//   GroupBox -> QGroupBox; Label -> QLabel (top-aligned; a label with a mnemonic gets the
//     next focusable control as its buddy). A label more than one line high wraps its
//     words and grows downwards when its lines need it; a single-line one widens
//   BlackRectangle -> QFrame filled black; Icon -> QLabel showing the application icon
//   NumberEdit -> QLineEdit taking digits only; TextEdit -> QLineEdit
//   MultiLineEdit -> read-only QPlainTextEdit
//   Spin -> QSpinBox showing only its arrows, bound to the edit made before it: it sits at
//     that edit's right edge, steps from the number the edit shows, writes its position
//     into it as plain integer text, and the edit's Up/Down keys step it
//   Slider -> horizontal QSlider without ticks
//   DropDownList -> non-editable QComboBox, one line high; the template height sets how
//     many entries the open list shows
//   ProgressBar -> QProgressBar without text
class DialogBuilder {
public:
    DialogBuilder(QWidget* client, const templates::DialogTemplate& dialogTemplate);
    // Builds nothing when the id names no template.
    DialogBuilder(QWidget* client, int templateId);
    ~DialogBuilder();
    DialogBuilder(const DialogBuilder&) = delete;
    DialogBuilder& operator=(const DialogBuilder&) = delete;

    QWidget* client() const { return client_; }

    // nullptr when no control of the template has that id (or it has another type).
    QWidget* control(int id) const;
    ThemedButton* button(int id) const;
    QLabel* label(int id) const;
    QLineEdit* lineEdit(int id) const;
    QCheckBox* checkBox(int id) const;
    QRadioButton* radioButton(int id) const;
    QGroupBox* groupBox(int id) const;
    QComboBox* comboBox(int id) const;
    QSlider* slider(int id) const;
    QSpinBox* spin(int id) const;
    QProgressBar* progressBar(int id) const;
    QPlainTextEdit* textBox(int id) const;
    QFrame* frame(int id) const;

    // Sets the visible text of a button, label, edit, group box or text box, and makes room
    // for it. False when the id is unknown or the control has no text.
    bool setControlText(int id, const QString& text);

    // Gives every text the room it needs now (see above); for texts changed directly on a widget.
    void fitTexts();

    // Puts `replacement` in the place of control `id` (same parent, geometry, enable state
    // and tab position) and deletes the old control. Returns `replacement`, or nullptr (and
    // leaves everything as it was) for an unknown id.
    QWidget* replaceControl(int id, QWidget* replacement);

    // Dialog units to pixels for the application font.
    int toPixelsX(int dlu) const;
    int toPixelsY(int dlu) const;
    QRect toPixels(int x, int y, int width, int height) const;
    static int dluToPixels(int dlu, int unitSize, int divisor);
    // The horizontal dialog unit base of a font (4 dialog units wide).
    static int averageLetterWidth(const QFontMetrics& fm);

    // Fills `bar` with the titles of `menu` and their items. Each command item's QAction
    // carries its command number as data(); separators are separator actions.
    static void buildMenuBar(QMenuBar* bar, const std::vector<templates::MenuItemTemplate>& menu);
    // The first action anywhere under `bar` (submenus included) with this command number.
    static QAction* findAction(const QMenuBar* bar, int command);

private:
    void build(const templates::DialogTemplate& t);
    QWidget* makeControl(const templates::ControlTemplate& c, QWidget* previous);
    // Gives each group box's access key the controls that lie within the box.
    void connectGroupBoxShortcuts(const templates::DialogTemplate& t, const std::vector<QWidget*>& made);

    // A control as the template placed it, and what the layout last did with it.
    struct Placed {
        QWidget* widget;
        QRect base;  // template rectangle in pixels
        templates::Align align;
        bool group;
        bool button;
        bool field;
        QRect assigned;  // geometry the builder set last
        QSize needed;    // the most its text has needed so far
    };

    QWidget* client_;
    QPointer<QObject> showWatcher_;  // refits when the client shows; ends with the builder
    int avgCharWidth_ = 0;
    int lineHeight_ = 0;
    QSize templateSize_;
    std::map<int, QWidget*> controls_;
    std::vector<Placed> placed_;  // template order
};

}  // namespace vistrel
