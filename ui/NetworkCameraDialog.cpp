/*
 * Lets the user type or pick a camera address and keeps the list of recent ones as a single
 * separated string in the profile. The constructor fills the box from that list, and chooseAddress
 * runs the dialog and hands back the text without storing it. Storing is a separate call to
 * remember, which reads the list, reorders it and writes it back.
 */
#include "ui/NetworkCameraDialog.h"

#include "app/ProfileStore.h"
#include "ui/ThemedButton.h"
#include "ui/UiText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace vistrel {

namespace {

constexpr int kAddressLabel = 1080;
constexpr int kAddressList = 1081;
constexpr int kHint = 1082;
constexpr char kSeparator = ';';  // never part of an address

}  // namespace

NetworkCameraDialog::NetworkCameraDialog(ProfileStore& profile, QWidget* parent)
    : QDialog(parent), profile_(profile), builder_(this, 140) {
    setWindowTitle(uiText("Network Camera"));
    builder_.setControlText(kAddressLabel, uiText("Camera address"));
    builder_.setControlText(kHint, uiText("NetworkAddressHint"));
    builder_.setControlText(2, uiText("Cancel"));
    QComboBox* list = builder_.comboBox(kAddressList);
    list->setEditable(true);  // a new address is typed, a known one chosen
    list->setInsertPolicy(QComboBox::NoInsert);
    if (QLabel* label = builder_.label(kAddressLabel)) label->setBuddy(list);
    for (const std::string& address : keptAddresses(profile_)) list->addItem(QString::fromStdString(address));
    // The newest address is preselected; with nothing kept, -1 leaves the box without a selection.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    connect(builder_.button(1), &QPushButton::clicked, this, &NetworkCameraDialog::accept);
    connect(builder_.button(2), &QPushButton::clicked, this, &NetworkCameraDialog::reject);
}

// An accepted but blank entry also gives "", so the caller cannot tell it from a cancel.
std::string NetworkCameraDialog::chooseAddress() {
    if (exec() != QDialog::Accepted) return {};
    return builder_.comboBox(kAddressList)->currentText().trimmed().toStdString();
}

std::vector<std::string> NetworkCameraDialog::keptAddresses(const ProfileStore& profile) {
    std::vector<std::string> addresses;
    const std::string text = profile.getString(kProfileKey, "");
    size_t start = 0;
    // Reading stops at five addresses even if the stored string holds more.
    while (start < text.size() && addresses.size() < kKeptAddresses) {
        size_t end = text.find(kSeparator, start);
        if (end == std::string::npos) end = text.size();
        std::string address = text.substr(start, end - start);
        // Empty pieces and repeats are skipped: "a;;b;a" gives a, b.
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
        start = end + 1;
    }
    return addresses;
}

void NetworkCameraDialog::remember(ProfileStore& profile, const std::string& address) {
    // An address holding the separator would be split into two on the next read, so it is not
    // stored.
    if (address.empty() || address.find(kSeparator) != std::string::npos) return;
    std::vector<std::string> addresses = keptAddresses(profile);
    // Erasing before inserting moves a known address to the front instead of doubling it: a;b;c
    // with c becomes c;a;b. A sixth address pushes out the oldest.
    std::erase(addresses, address);
    addresses.insert(addresses.begin(), address);
    if (addresses.size() > kKeptAddresses) addresses.resize(kKeptAddresses);
    std::string text;
    for (const std::string& a : addresses) text += (text.empty() ? "" : std::string(1, kSeparator)) + a;
    profile.setString(kProfileKey, text);
    profile.sync();
}

}  // namespace vistrel
