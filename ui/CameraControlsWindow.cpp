/*
 * Shows one camera's controls as rows of editors and carries each change to the camera and back.
 * showCamera() reads the list and rebuild() makes a row per control; an editor's signal then calls
 * send(), which sets the value on a worker thread and reads the whole list again there. The result
 * returns to answered() on the GUI thread, which refreshes the rows, words the outcome and starts
 * the change that waited. Only the GUI thread touches the members: the worker works on copies, and
 * sending_ keeps it to one change at a time.
 */
#include "ui/CameraControlsWindow.h"

#include "ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace vistrel {

namespace {

constexpr int kGapToMainWindow = 8;

// Decimals enough to show a range's step (1/3 EV shows as 0.33).
int decimalsFor(double step) {
    // A step of 0 or a whole number such as 5 needs no decimals; one such as 1.5 gets two.
    if (step <= 0 || step >= 1) return std::fabs(step - std::round(step)) < 1e-9 ? 0 : 2;
    // For 0.33, -log10 is about 0.48, rounded up to 1, plus 1 gives 2 decimals; 0.01 gives 3, and
    // smaller steps stay at 3.
    return std::min(3, static_cast<int>(std::ceil(-std::log10(step))) + 1);
}

// Same names, kinds and choices: the rows stay and only show new values.
bool sameShape(const std::vector<CdControl>& a, const std::vector<CdControl>& b) {
    // The sizes must match first, since the loop indexes both lists by the same i.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].kind != b[i].kind || a[i].choices != b[i].choices ||
            a[i].minimum != b[i].minimum || a[i].maximum != b[i].maximum)
            return false;
    return true;
}

}  // namespace

// source_ is still 0 here, so the closing rebuild() shows the line for no camera until
// showCamera() is called.
CameraControlsWindow::CameraControlsWindow(Report report, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), report_(std::move(report)) {
    setObjectName("CameraControlsWindow");
    setWindowTitle(uiText("Camera Controls"));
    setModal(false);
    auto* column = new QVBoxLayout(this);
    // The camera's last answer stays here too: during a recording the status bar's part soon
    // shows the recording's progress again.
    answer_ = new QLabel(this);
    answer_->setObjectName("answer");
    answer_->setWordWrap(true);
    column->addWidget(answer_);
    rebuild();
}

CameraControlsWindow::~CameraControlsWindow() {
    // Destroying a std::thread that is still joinable ends the program, so closing waits for a
    // change on its way. An answer already queued is dropped by Qt together with its receiver.
    if (worker_.joinable()) worker_.join();
}

void CameraControlsWindow::showCamera(CdHandle source) {
    source_ = source;
    // A change still waiting was meant for the previous camera and must not be sent to this one.
    pending_.reset();
    answer_->clear();
    controls_.clear();
    if (source_ != 0 && !cdSucceeded(CameraControls::list(source_, controls_))) {
        // Whatever a failed read left in the list is dropped, so the page shows its single line
        // instead of half a set of rows.
        controls_.clear();
        if (report_) report_(uiText("Camera controls unreadable").toStdString());
    }
    rebuild();
}

void CameraControlsWindow::placeBeside(const QWidget& mainWindow) {
    // The size must be settled first, because the width decides below which side has room.
    adjustSize();
    const QRect main = mainWindow.frameGeometry();
    const QRect room = mainWindow.screen() ? mainWindow.screen()->availableGeometry() : QRect();
    const int width = frameGeometry().width();
    int x = main.right() + kGapToMainWindow;
    // With the main window's right edge at 1699, a width of 300 and a screen ending at 1919, x is
    // 1707 and 2007 is too far. A main window starting at 100 gives left = -208, off a screen
    // starting at 0, so x becomes 1619.
    if (!room.isEmpty() && x + width > room.right()) {
        const int left = main.left() - kGapToMainWindow - width;
        // Where neither side has room, it keeps to the screen and covers the least of the picture.
        x = left >= room.left() ? left : std::max(room.left(), room.right() - width);
    }
    move(x, main.top());
}

QString CameraControlsWindow::answer() const { return answer_->text(); }

QWidget* CameraControlsWindow::editor(const std::string& name) const {
    auto it = editors_.find(name);
    return it == editors_.end() ? nullptr : it->second;
}

void CameraControlsWindow::change(const std::string& name, const std::string& value) {
    QWidget* target = editor(name);
    if (auto* list = qobject_cast<QComboBox*>(target)) {
        list->setCurrentIndex(list->findText(toQString(value)));
        // The box reports only the user's own picks through activated, so setting the index in
        // code sends nothing and the change is sent here.
        send(name, value);
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(target)) {
        number->setValue(toQString(value).toDouble());  // sends through its signal
    } else if (auto* box = qobject_cast<QCheckBox*>(target)) {
        box->setChecked(value == "1");  // sends through its signal
    }
}

void CameraControlsWindow::rebuild() {
    // The map points at widgets owned by the old page, so it is emptied before the page and its
    // children are deleted.
    editors_.clear();
    delete page_;
    page_ = new QWidget(this);
    grid_ = new QGridLayout(page_);
    // The page goes in at the top, which keeps the answer line below it after every rebuild. The
    // cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, page_);
    if (controls_.empty()) {
        auto* line = new QLabel(uiText(source_ == 0 ? "No camera connected" : "No camera controls"), page_);
        line->setObjectName("noControls");
        grid_->addWidget(line, 0, 0);
    }
    for (size_t i = 0; i < controls_.size(); ++i) addRow(static_cast<int>(i), controls_[i]);
    grid_->setColumnStretch(1, 1);
    adjustSize();
}

QString CameraControlsWindow::labelOf(const CdControl& control) const {
    // A control with a key is shown in the program's language; without one, the label that came
    // with the control is used as it stands.
    return control.labelKey.empty() ? toQString(control.label) : uiText(control.labelKey.c_str());
}

void CameraControlsWindow::addRow(int row, const CdControl& control) {
    auto* label = new QLabel(labelOf(control), page_);
    QWidget* edit = makeEditor(control);
    edit->setObjectName(toQString(control.name));
    label->setBuddy(edit);
    grid_->addWidget(label, row, 0);
    grid_->addWidget(edit, row, 1);
    // Registered under the control's name, which is how editor() and showControls() find the
    // widget again.
    editors_[control.name] = edit;
    showValue(edit, control);
}

QWidget* CameraControlsWindow::makeEditor(const CdControl& control) {
    // The handlers below outlive this call, and the control belongs to a list that is replaced
    // after each change, so they hold their own copy of the name.
    const std::string name = control.name;
    switch (control.kind) {
        case CdControlKind::Choice: {
            auto* list = new QComboBox(page_);
            for (const std::string& choice : control.choices) list->addItem(toQString(choice));
            list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            // activated fires for a pick by the user only, and the text is looked up then, so
            // entries added later by showValue() work too.
            connect(list, &QComboBox::activated, this,
                    [this, name, list](int index) { send(name, list->itemText(index).toStdString()); });
            return list;
        }
        case CdControlKind::Range: {
            auto* number = new QDoubleSpinBox(page_);
            // The decimals come before the range, because the box rounds its limits to the
            // decimals it has at that moment.
            number->setDecimals(decimalsFor(control.step));
            number->setRange(control.minimum, control.maximum);
            // A control that gives no usable step moves by 1.
            number->setSingleStep(control.step > 0 ? control.step : 1);
            number->setKeyboardTracking(false);  // one change when the typing is done, not per digit
            connect(number, &QDoubleSpinBox::valueChanged, this,
                    [this, name](double value) { send(name, controlNumberText(value)); });
            return number;
        }
        case CdControlKind::Toggle: {
            auto* box = new QCheckBox(page_);
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) { send(name, on ? "1" : "0"); });
            return box;
        }
        case CdControlKind::ReadOnly:
            break;
    }
    // A read-only control gets a plain label, which has no signal and so never sends anything.
    return new QLabel(page_);
}

void CameraControlsWindow::showValue(QWidget* edit, const CdControl& control) {
    // Without this, showing the camera's value would fire valueChanged or toggled and send that
    // value straight back as a new change.
    const QSignalBlocker quiet(edit);
    const QString value = toQString(control.value);
    if (auto* list = qobject_cast<QComboBox*>(edit)) {
        int index = list->findText(value);
        if (index < 0 && !value.isEmpty()) {  // a value the camera shows but does not offer
            list->addItem(value);
            index = list->count() - 1;
        }
        // An empty value that is not among the choices leaves the index at -1, and the box shows
        // no selection.
        list->setCurrentIndex(index);
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(edit)) {
        number->setValue(value.toDouble());
    } else if (auto* box = qobject_cast<QCheckBox*>(edit)) {
        box->setChecked(control.value == "1");
    } else if (auto* text = qobject_cast<QLabel*>(edit)) {
        text->setText(value);
    }
}

void CameraControlsWindow::send(const std::string& name, const std::string& value) {
    if (source_ == 0) return;
    if (sending_) {
        // There is one waiting place, and a newer change replaces the older one. If 100 is on its
        // way and the user goes on to 200 and then 300, the camera gets 100 and then 300.
        pending_.emplace(name, value);
        return;
    }
    sending_ = true;
    // Assigning a new thread over a joinable one would end the program, so the finished one is
    // joined first.
    if (worker_.joinable()) worker_.join();  // long done: its answer has come
    // The worker gets a copy, since source_ may change on the GUI thread while it runs; answered()
    // compares the two afterwards.
    const CdHandle source = source_;
    worker_ = std::thread([this, source, name, value] {
        Answer answer;
        answer.set = CameraControls::set(source, name, value);
        // Read again after every change: the control shows what the camera took, and choices
        // that depend on it (an ISO list that changes with the mode) follow.
        answer.listed = CameraControls::list(source, answer.controls);
        // Queued to this object's thread, so the worker touches no widget and no member.
        QMetaObject::invokeMethod(
            this, [this, source, name, value, answer] { answered(source, name, value, answer); }, Qt::QueuedConnection);
    });
}

void CameraControlsWindow::answered(CdHandle source, const std::string& name, const std::string& value,
                                    const Answer& answer) {
    // Cleared before the waiting change is sent below; otherwise send() would only put it back in
    // its waiting place.
    sending_ = false;
    if (source != source_) return;  // the camera went meanwhile
    // Shown before the report, which takes the camera's present value from the refreshed list. If
    // the read failed, the rows keep what they had.
    if (cdSucceeded(answer.listed)) showControls(answer.controls);
    report(name, value, answer.set);
    if (pending_) {
        // This copies the pair, so both names stay valid after the reset. The reset comes before
        // send(), which may fill the place again.
        const auto [nextName, nextValue] = *pending_;
        pending_.reset();
        send(nextName, nextValue);
    }
}

void CameraControlsWindow::report(const std::string& name, const std::string& value,
                                  const CameraControls::SetReport& set) {
    // The camera's value as read again after the change (the set's own report may lack it).
    const CdControl* control = findControl(controls_, name);
    const QString label = control ? labelOf(*control) : toQString(name);
    const QString shown = toQString(control ? control->value : set.control.value);
    QString text;
    switch (set.outcome) {
        // The text stays empty, which clears an earlier refusal from the answer line and reports
        // nothing.
        case CameraControls::Outcome::Taken:
            break;
        case CameraControls::Outcome::Rounded:
            text = uiText("Camera rounded the value") + ": " + label + " " + shown;
            break;
        case CameraControls::Outcome::Refused:
            // Names both values: the one asked for and, in brackets, the one the camera has kept.
            text = uiText("Camera refused the value") + ": " + label + " " + toQString(value) + " (" + shown + ")";
            break;
        case CameraControls::Outcome::Unknown:
        case CameraControls::Outcome::Failed:
            text = uiText("Camera did not answer") + ": " + label;
            break;
    }
    answer_->setText(text);
    if (!text.isEmpty() && report_) report_(text.toStdString());
}

void CameraControlsWindow::showControls(std::vector<CdControl> now) {
    // Compared before the move below, which replaces the old list.
    const bool keepRows = sameShape(now, controls_);
    controls_ = std::move(now);
    if (!keepRows) {
        rebuild();
        return;
    }
    // The widgets stay in place, so a refresh after each change does not take the focus from the
    // row in use.
    for (const CdControl& control : controls_)
        if (QWidget* edit = editor(control.name)) showValue(edit, control);
}

}  // namespace vistrel
