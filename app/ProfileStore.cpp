#include "app/ProfileStore.h"

#include "app/AppEnvironment.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <charconv>
#include <cstdint>

namespace vistrel {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The INI parser turns unquoted commas into a list; for our purposes that is still one text.
QString textOf(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// The text after "=" on the line of a top-level key, blanks around it removed: how a
// hand-edited value reads when the INI parser would split it at its commas.
QString rawTopLevelText(const std::string& path, const QString& key) {
    QFile file(qs(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    bool topLevel = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            topLevel = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (topLevel && eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return {};
}

}  // namespace

ProfileStore::ProfileStore() : ProfileStore(defaultPath()) {}

ProfileStore::ProfileStore(const std::string& filePath)
    : path_(filePath), settings_(std::make_unique<QSettings>(qs(filePath), QSettings::IniFormat)) {}

ProfileStore::~ProfileStore() = default;

int32_t ProfileStore::getInt(const std::string& key, int32_t defaultValue) const {
    const QVariant v = settings_->value(qs(key));
    if (!v.isValid()) return defaultValue;
    const std::string text = textOf(v).toStdString();
    int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value, 10);
    if (text.empty() || ec != std::errc() || end != last) return defaultValue;
    return value;
}

std::string ProfileStore::getString(const std::string& key, const std::string& defaultValue) const {
    const QVariant v = settings_->value(qs(key));
    if (!v.isValid()) return defaultValue;
    const int type = v.metaType().id();
    if (type != QMetaType::QString && type != QMetaType::QStringList && type != QMetaType::QByteArray)
        return defaultValue;
    // A list comes only from unquoted commas in a hand-edited file (our own writes are quoted);
    // such a text is read as it stands, blanks after the commas included.
    if (type == QMetaType::QStringList) return rawTopLevelText(path_, qs(key)).toStdString();
    return textOf(v).toStdString();
}

bool ProfileStore::contains(const std::string& key) const { return settings_->contains(qs(key)); }

void ProfileStore::setInt(const std::string& key, int32_t value) {
    settings_->setValue(qs(key), QString::number(value));
}

void ProfileStore::setString(const std::string& key, const std::string& value) {
    settings_->setValue(qs(key), qs(value));
}

void ProfileStore::sync() { settings_->sync(); }

std::string ProfileStore::defaultPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QStringLiteral(".");
    return folder.toStdString() + "/" + AppEnvironment::executableBaseName() + ".ini";
}

}  // namespace vistrel
