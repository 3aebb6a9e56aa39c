#pragma once

#include "ui/DialogBuilder.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLineEdit;

namespace vistrel {

// Reads a number field for OK: true with the value when it holds an integer in min..max.
// Otherwise false, with the prompt that names the allowed range.
bool readRangedField(const QLineEdit* field, qint64 min, qint64 max, qint64* value, QString* prompt);

// Lets the user enter a duration as days, hours, minutes and seconds. The caller sets
// totalSeconds before running it and reads it back after OK; Cancel leaves it alone.
class IntervalDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDays = 1048;
    static constexpr int kHours = 1049;
    static constexpr int kMinutes = 1050;
    static constexpr int kSeconds = 1051;
    static constexpr int kReset = 1070;

    explicit IntervalDialog(QWidget* parent = nullptr);

    // Splits the total into the four fields; call before running the dialog.
    void setTotalSeconds(int32_t seconds);
    int32_t totalSeconds() const { return totalSeconds_; }

    // Shows a refused field's prompt; a message box unless a test replaces it.
    using Prompt = std::function<void(QWidget* parent, const QString& text)>;
    void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

    DialogBuilder& builder() { return builder_; }

public slots:
    void accept() override;
    void resetFields();

private:
    DialogBuilder builder_;
    Prompt prompt_;
    int32_t totalSeconds_ = 0;
};

}  // namespace vistrel
