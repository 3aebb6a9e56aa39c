#pragma once

#include "ui/DialogBuilder.h"

#include <QDialog>

#include <string>
#include <vector>

namespace vistrel {

class ProfileStore;

// Asks for a network camera's address, offering the last five addresses connected to (kept
// in the profile, newest first). GUI thread only.
class NetworkCameraDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kKeptAddresses = 5;
    static constexpr const char* kProfileKey = "network_cameras";

    explicit NetworkCameraDialog(ProfileStore& profile, QWidget* parent = nullptr);

    // Runs the dialog; the address typed or chosen, "" when cancelled.
    std::string chooseAddress();
    // Puts `address` first among the kept addresses (once), keeping at most five.
    static void remember(ProfileStore& profile, const std::string& address);
    static std::vector<std::string> keptAddresses(const ProfileStore& profile);

    DialogBuilder& builder() { return builder_; }

private:
    ProfileStore& profile_;
    DialogBuilder builder_;
};

}  // namespace vistrel
