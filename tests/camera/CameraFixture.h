#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "tests/support/FakeView.h"
#include "tests/support/FirstCamera.h"
#include "tests/support/TempFolder.h"

namespace vistrel::test {

// A fresh SDK layer and a language file of our own, so that report texts are looked up for real.
inline void resetCameraWorld() {
    SimulatedCameraControl::reset();
    CdVersion version;
    CDStartSDK(&version, 0);
    // One folder per test process: ctest runs the suites side by side, and a file shared between
    // them would be read half-written by one while another writes it.
    static const TempFolder folder;
    static const bool written = [] {
        folder.write("english.lng", "[Vistrel]\nErrorCode=Kamerafehler\n");
        return true;
    }();
    (void)written;
    LanguageTable::setLanguageFolder(folder.path());
}

// The camera error report for `code`, worded by the language file resetCameraWorld() writes.
inline std::string cameraErrorText(uint32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "Kamerafehler = 0x%08X", code);
    return text;
}

inline CameraConnection::Hooks firstCameraHooks() { return {firstListedCamera, {}}; }

// A camera connection to the simulated camera, reporting to a fake window. SetUp gives a fresh
// camera world; the connection itself is made by each suite, as it needs it.
class CameraConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override { resetCameraWorld(); }
    void TearDown() override {
        connection.reset();
        SimulatedCameraControl::reset();
    }
    // Connect opens what the hooks' chooser gives: by default the first listed camera, as the
    // selection dialog does when exactly one camera is there.
    void makeConnection(CameraConnection::Hooks hooks = firstCameraHooks()) {
        connection = std::make_unique<CameraConnection>(view, settings, frames, std::move(hooks));
    }

    FakeView view;
    AppSettings settings;
    FrameStore frames;
    std::unique_ptr<CameraConnection> connection;
};

}  // namespace vistrel::test
