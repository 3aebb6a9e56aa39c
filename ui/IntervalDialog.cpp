/*
 * Converts between one count of seconds and four text fields. setTotalSeconds splits the count
 * into the fields, and accept checks them, joins them again and stores the result. Both walk
 * kUnits by index, so that table ties each field to its spin control and upper limit.
 */
#include "ui/IntervalDialog.h"

#include "ui/UiText.h"

#include "app/LanguageTable.h"
#include "ui/ThemedButton.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>

namespace vistrel {

namespace {

struct Unit {
    int field;
    int spin;
    qint64 max;
};

// The order must match parts in setTotalSeconds and values in accept. 24855 is the number of whole
// days in INT32_MAX seconds.
constexpr Unit kUnits[] = {
    {IntervalDialog::kDays, 1052, 24855},
    {IntervalDialog::kHours, 1053, 23},
    {IntervalDialog::kMinutes, 1054, 59},
    {IntervalDialog::kSeconds, 1055, 59},
};

}  // namespace

bool readRangedField(const QLineEdit* field, qint64 min, qint64 max, qint64* value, QString* prompt) {
    bool ok = false;
    // Blanks around the number are allowed; empty text, other characters or a number beyond 64
    // bits clear ok and are refused.
    const qint64 number = field->text().trimmed().toLongLong(&ok);
    if (ok && number >= min && number <= max) {
        *value = number;
        return true;
    }
    *prompt = QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
    return false;
}

IntervalDialog::IntervalDialog(QWidget* parent)
    : QDialog(parent), builder_(this, 138), prompt_([](QWidget* owner, const QString& message) {
          QMessageBox::warning(owner, owner->windowTitle(), message);
      }) {
    for (const Unit& u : kUnits) builder_.lineEdit(u.field)->setText(QStringLiteral("0"));
    setWindowTitle(uiText("Set Interval"));
    builder_.setControlText(1058, uiText("days"));
    builder_.setControlText(1059, uiText("hours"));
    builder_.setControlText(1060, uiText("minutes"));
    builder_.setControlText(1061, uiText("seconds"));
    builder_.setControlText(kReset, uiText("Reset"));
    builder_.setControlText(2, uiText("Cancel"));
    connect(builder_.button(1), &QPushButton::clicked, this, &IntervalDialog::accept);
    connect(builder_.button(2), &QPushButton::clicked, this, &IntervalDialog::reject);
    connect(builder_.button(kReset), &QPushButton::clicked, this, &IntervalDialog::resetFields);
    setTotalSeconds(0);
}

void IntervalDialog::setTotalSeconds(int32_t seconds) {
    totalSeconds_ = seconds;
    // Taken as unsigned, as the caller reads its own field that way.
    const uint32_t total = static_cast<uint32_t>(seconds);
    // For example, 93784 gives 1 day, 2 hours, 3 minutes and 4 seconds.
    const uint32_t parts[] = {total / 86400, (total / 3600) % 24, (total / 60) % 60, total % 60};
    for (int i = 0; i < 4; ++i) {
        builder_.spin(kUnits[i].spin)->setRange(0, static_cast<int>(kUnits[i].max));
        builder_.lineEdit(kUnits[i].field)->setText(QString::number(parts[i]));
    }
}

void IntervalDialog::resetFields() {
    // Changes only the texts; totalSeconds_ keeps its value until OK is accepted.
    for (const Unit& u : kUnits) builder_.lineEdit(u.field)->setText(QStringLiteral("0"));
}

void IntervalDialog::accept() {
    qint64 values[4] = {};
    for (int i = 0; i < 4; ++i) {
        QString prompt;
        QLineEdit* field = builder_.lineEdit(kUnits[i].field);
        // The first refused field keeps the dialog open with its text selected for retyping, and
        // totalSeconds_ is not touched.
        if (!readRangedField(field, 0, kUnits[i].max, &values[i], &prompt)) {
            if (prompt_) prompt_(this, prompt);
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    // Summed in 64 bits: the largest entry, 24855 days 23:59:59, makes 2147558399, which is over
    // INT32_MAX and is stored as 2147483647.
    const qint64 total = values[3] + values[2] * 60 + values[1] * 3600 + values[0] * 86400;
    // 24855 days and a few hours more no longer fit; such a total is kept at the largest
    // number of seconds a field can hold.
    totalSeconds_ = static_cast<int32_t>(std::min<qint64>(total, INT32_MAX));
    QDialog::accept();
}

}  // namespace vistrel
