#include "ui/LanguageFitCheck.h"

#include "app/LanguageTable.h"
#include "ui/DialogCatalog.h"
#include "ui/DialogCheck.h"
#include "ui/MainDialog.h"
#include "ui/StatusTextCheck.h"
#include "ui/UiText.h"

#include <QFile>
#include <QTemporaryDir>

namespace vistrel::LanguageFitCheck {
namespace {

constexpr const char* kCopyName = "checked.lng";

// While it lives, the windows take their texts from a copy of the file, alone in a folder of
// its own: the main window lists its folder's files and starts with the one chosen, so the
// file's neighbours, or a name the language menu would not list, change nothing.
class CheckedLanguage {
public:
    explicit CheckedLanguage(const std::string& path)
        : previousFolder_(LanguageTable::languageFolder()), previousFile_(LanguageTable::currentLanguageFile()) {
        ready_ =
            dir_.isValid() && QFile::copy(QFile::decodeName(QByteArray::fromStdString(path)), dir_.filePath(kCopyName));
        LanguageTable::forgetLanguageFiles();
        LanguageTable::setLanguageFolder(dir_.path().toStdString());
        LanguageTable::setCurrentLanguageFile(kCopyName);
    }
    ~CheckedLanguage() {
        LanguageTable::forgetLanguageFiles();
        LanguageTable::setLanguageFolder(previousFolder_);
        LanguageTable::setCurrentLanguageFile(previousFile_);
    }
    CheckedLanguage(const CheckedLanguage&) = delete;
    CheckedLanguage& operator=(const CheckedLanguage&) = delete;

    bool ready() const { return ready_; }

private:
    const std::string previousFolder_;
    const std::string previousFile_;
    QTemporaryDir dir_;
    bool ready_ = false;
};

// The keys whose text a control shows (DialogCheck names a control as: name "text"), so that
// the translator finds the line to shorten.
QString keysShown(const QString& control) {
    const qsizetype open = control.indexOf(u'"');
    if (open < 0 || !control.endsWith(u'"')) return {};
    const QString text = control.mid(open + 1, control.size() - open - 2);
    QStringList keys;
    for (const std::string& key : LanguageTable::keyList())
        if (uiText(key.c_str()) == text) keys << QStringLiteral("\"%1\"").arg(toQString(key));
    return keys.isEmpty() ? QString() : QStringLiteral(" (key %1)").arg(keys.join(QStringLiteral(", ")));
}

std::string described(const char* windowName, const DialogFinding& finding) {
    const QString window = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(windowName), finding.window);
    const QString control = finding.control + keysShown(finding.control);
    const QString text = finding.kind == DialogFinding::Kind::Oversize
                             ? QStringLiteral("%1 is too large for the screen: %2; the widest text: %3")
                                   .arg(window, finding.detail, control)
                             : QStringLiteral("%1: %2 is cut: %3").arg(window, control, finding.detail);
    return text.toStdString();
}

}  // namespace

std::vector<LanguageFinding> check(const std::string& path) {
    const CheckedLanguage language(path);
    if (!language.ready())
        return {{"not measured", "no private copy of the file could be made to lay the windows out with"}};
    std::vector<LanguageFinding> findings;
    for (const DialogCatalog::Entry& entry : DialogCatalog::entries()) {
        const bool built = entry.open([&](QWidget& window) {
            for (const auto part : {&DialogCheck::textFit, &DialogCheck::oversize})
                for (const DialogFinding& finding : part(&window))
                    findings.push_back({"does not fit", described(entry.name, finding)});
            if (auto* main = qobject_cast<MainDialog*>(&window))
                for (const DialogFinding& finding : StatusTextCheck::check(*main))
                    findings.push_back({"does not fit", described(entry.name, finding)});
        });
        if (!built)
            findings.push_back({"not measured", std::string(entry.name) + " could not be built with this file"});
    }
    return findings;
}

}  // namespace vistrel::LanguageFitCheck
