/*
 * Turns View menu commands into settings and the settings into what the views show. A command
 * changes a setting or the large window; showChecks() then copies the state back onto the menu,
 * and apply() picks the one view that hosts the analysis and hands it the current choices. Tables
 * tie command ids to settings fields, so the switches and the submenus each share one path. New
 * pictures wake the analysis only while a view hosts it, and its callback asks that view to
 * repaint unless the viewfinder has stopped.
 */
#include "ui/ViewMenu.h"

#include "app/AppSettings.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "ui/ControlIds.h"
#include "ui/DialogBuilder.h"
#include "ui/PreviewWidget.h"
#include "ui/UiText.h"
#include "ui/ViewfinderWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace vistrel {

namespace {

// The aids switched on and off, each by its command and kept in its setting.
struct Switch {
    int command;
    int32_t AppSettings::*setting;
};
constexpr Switch kSwitches[] = {
    {ids::kCmdMagnifier, &AppSettings::magnifier}, {ids::kCmdPeaking, &AppSettings::focus_peaking},
    {ids::kCmdZebras, &AppSettings::zebras},       {ids::kCmdHistogram, &AppSettings::histogram},
    {ids::kCmdGrid, &AppSettings::grid},           {ids::kCmdFocusScore, &AppSettings::focus_score},
};

// The submenus of choices: item i of a submenu stores first + step * i in its setting.
struct Choice {
    // The submenu's ids must run without gaps: item i is found as firstCommand + i.
    int firstCommand;
    int count;
    int32_t AppSettings::*setting;
    int32_t first;
    int32_t step;
};
// The order matters: choices() reads these entries by position, 0 to 3.
constexpr Choice kChoices[] = {
    {ids::kCmdMagnifierScaleFirst, 2, &AppSettings::magnifier_scale, 1, 1},
    {ids::kCmdPeakingColourFirst, static_cast<int>(std::size(ViewMenu::kPeakingColours)), &AppSettings::peaking_colour,
     0, 1},
    {ids::kCmdPeakingSensitivityFirst, PictureAids::kSensitivities, &AppSettings::peaking_sensitivity, 0, 1},
    {ids::kCmdZebraLevelFirst, ViewMenu::kZebraLevels, &AppSettings::zebra_level, PictureAids::kZebraLowest, 5},
};

// A key for each command that has one.
struct Key {
    int command;
    const char* sequence;
};
constexpr Key kKeys[] = {
    {ids::kCmdLargeViewfinder, "Ctrl+L"},
    {ids::kCmdFullScreen, "F11"},
    {ids::kCmdMagnifier, "M"},
    {ids::kCmdMagnifierScaleFirst, "1"},
    {ids::kCmdMagnifierScaleFirst + 1, "2"},
    {ids::kCmdPeaking, "P"},
    {ids::kCmdZebras, "Z"},
    {ids::kCmdHistogram, "H"},
    {ids::kCmdGrid, "G"},
    {ids::kCmdFocusScore, "F"},
};

// The stored choice's item, the default's for a value no item stores.
int choiceIndex(const Choice& choice, const AppSettings& settings) {
    const int32_t value = settings.*choice.setting;
    // Only exact matches count: a zebra level of kZebraLowest + 7 lies between items 1 and 2 and
    // gets the default instead of being rounded.
    for (int i = 0; i < choice.count; ++i)
        if (choice.first + choice.step * i == value) return i;
    const AppSettings defaults;
    // The clamp keeps the result a valid item even if the default lies outside the submenu;
    // choices() uses it to index kPeakingColours.
    return std::clamp((defaults.*choice.setting - choice.first) / choice.step, 0, choice.count - 1);
}

}  // namespace

// The menu bar must already hold its items, since they are looked up here by command; an item that
// is not found is skipped.
ViewMenu::ViewMenu(QWidget* window, QMenuBar* bar, AppSettings& settings, FrameStore& frames, PreviewWidget* classic,
                   CameraConnection& connection)
    : window_(window),
      bar_(bar),
      settings_(settings),
      frames_(frames),
      classic_(classic),
      connection_(connection),
      large_(std::make_unique<ViewfinderWindow>(frames, window)) {
    for (const Key& key : kKeys)
        if (QAction* item = DialogBuilder::findAction(bar_, key.command))
            item->setShortcut(QKeySequence(QString::fromLatin1(key.sequence)));
    for (int command : {ids::kCmdLargeViewfinder, ids::kCmdFullScreen})
        if (QAction* item = DialogBuilder::findAction(bar_, command)) item->setCheckable(true);
    for (const Switch& entry : kSwitches)
        if (QAction* item = DialogBuilder::findAction(bar_, entry.command)) item->setCheckable(true);
    for (const Choice& choice : kChoices) {
        // The group is exclusive by default, so checking one item clears its siblings;
        // showChecks() relies on that.
        auto* group = new QActionGroup(this);
        for (int i = 0; i < choice.count; ++i)
            if (QAction* item = DialogBuilder::findAction(bar_, choice.firstCommand + i)) {
                item->setCheckable(true);
                group->addAction(item);
            }
    }
    // The keys work in the large window too: it shares the menu's actions.
    if (QAction* title = bar_->actions().value(ids::kMenuView)) {
        // The lambda receives itself as an argument so that it can descend into submenus; only the
        // leaf actions are shared.
        const auto share = [this](auto& self, QMenu* menu) -> void {
            for (QAction* item : menu->actions()) {
                if (item->menu())
                    self(self, item->menu());
                else if (!item->isSeparator())
                    large_->addAction(item);
            }
        };
        if (title->menu()) share(share, title->menu());
    }
    connect(large_.get(), &ViewfinderWindow::closed, this, [this] { setLarge(false); });
    // The window stays open after Escape, so the host does not change and only the checks need
    // refreshing.
    connect(large_.get(), &ViewfinderWindow::fullScreenLeft, this, [this] { showChecks(); });
    for (PreviewWidget* view : {classic_, large_->preview()})
        connect(view, &PreviewWidget::magnifierPlaced, this, &ViewMenu::placeMagnifier);
    // Made last, once the views its callback may reach exist. Until apply() sets host_, the
    // callback does nothing.
    analysis_ = std::make_unique<ViewfinderAnalysis>(frames_, [this] {
        PreviewWidget* host = host_.load();
        if (host && !stopped_.load()) host->requestRepaint();
    });
}

ViewMenu::~ViewMenu() {
    // Cleared before the worker ends, so a callback that starts from here on finds no view to
    // repaint.
    host_ = nullptr;
    analysis_.reset();
    for (PreviewWidget* view : {classic_, large_->preview()}) view->showAnalysis(nullptr, {});
}

// Full screen is not among the settings, so a large window that was open comes back as an ordinary
// window.
void ViewMenu::restore() {
    applyTexts();
    if (settings_.large_viewfinder != 0) large_->show();
    showChecks();
    apply();
}

AidChoices ViewMenu::choices() const {
    AidChoices aids;
    // Going through the item index rather than the raw setting means an unknown stored value
    // reaches the aids as the default.
    const auto index = [this](int at) { return choiceIndex(kChoices[at], settings_); };
    aids.magnifier = settings_.magnifier != 0;
    aids.magnifierScale = 1 + index(0);
    aids.magnifierX = magnifierX_;
    aids.magnifierY = magnifierY_;
    aids.peaking = settings_.focus_peaking != 0;
    aids.peakingColour = kPeakingColours[index(1)];
    aids.levels.peakingSensitivity = index(2);
    aids.zebras = settings_.zebras != 0;
    // Must match the first and step of the zebra entry in kChoices: index 2 gives kZebraLowest +
    // 10.
    aids.levels.zebraPercent = PictureAids::kZebraLowest + 5 * index(3);
    aids.histogram = settings_.histogram != 0;
    aids.focusScore = settings_.focus_score != 0;
    aids.grid = settings_.grid != 0;
    return aids;
}

bool ViewMenu::handleCommand(int command) {
    if (command == ids::kCmdLargeViewfinder) {
        setLarge(!large_->isVisible());
        return true;
    }
    if (command == ids::kCmdFullScreen) {
        // Both tests are needed because a hidden window can still carry the full-screen state;
        // that counts as off, so the command turns it on.
        setFullScreen(!(large_->isVisible() && large_->isFullScreen()));
        return true;
    }
    bool known = false;
    for (const Switch& entry : kSwitches)
        if (entry.command == command) {
            // A nonzero value of any size counts as on and becomes 0.
            settings_.*entry.setting = settings_.*entry.setting != 0 ? 0 : 1;
            known = true;
        }
    for (const Choice& choice : kChoices)
        if (command >= choice.firstCommand && command < choice.firstCommand + choice.count) {
            // The inverse of choiceIndex(): command kCmdMagnifierScaleFirst + 1 stores 1 + 1 * 1 =
            // 2.
            settings_.*choice.setting = choice.first + choice.step * (command - choice.firstCommand);
            known = true;
        }
    // Another menu's command leaves the settings, checks and views untouched.
    if (!known) return false;
    showChecks();
    apply();
    return true;
}

void ViewMenu::setLarge(bool open) {
    settings_.large_viewfinder = open ? 1 : 0;
    if (open) {
        large_->show();
        large_->raise();
        large_->activateWindow();
    } else {
        // Must come before hide(): leaving full screen calls showNormal(), which would make the
        // window visible again.
        large_->leaveFullScreen();
        large_->hide();
    }
    showChecks();
    apply();
}

void ViewMenu::setFullScreen(bool on) {
    if (on) {
        // Full screen implies an open large viewfinder, so apply() picks its preview. Switching
        // full screen off leaves this at 1 and the window open.
        settings_.large_viewfinder = 1;
        large_->enterFullScreen(window_);
    } else {
        large_->leaveFullScreen();
    }
    showChecks();
    apply();
}

void ViewMenu::showChecks() {
    const auto check = [this](int command, bool on) {
        if (QAction* item = DialogBuilder::findAction(bar_, command)) item->setChecked(on);
    };
    check(ids::kCmdLargeViewfinder, settings_.large_viewfinder != 0);
    // Read from the window itself, as no setting records full screen.
    check(ids::kCmdFullScreen, large_->isVisible() && large_->isFullScreen());
    for (const Switch& entry : kSwitches) check(entry.command, settings_.*entry.setting != 0);
    for (const Choice& choice : kChoices) check(choice.firstCommand + choiceIndex(choice, settings_), true);
}

void ViewMenu::apply() {
    const AidChoices aids = choices();
    const bool large = settings_.large_viewfinder != 0;
    // The open large window hosts even with every aid off; the classic preview hosts only when at
    // least one aid needs it.
    PreviewWidget* host =
        large ? large_->preview() : (aids.analysed() || aids.magnifier || aids.grid ? classic_ : nullptr);
    // The former host lets go before the new one is attached, so the analysis is not shown in two
    // views.
    for (PreviewWidget* view : {classic_, large_->preview()})
        if (view != host && view->showsAnalysis()) view->showAnalysis(nullptr, {});
    host_ = host;
    if (host) host->showAnalysis(analysis_.get(), aids);
    // The grid alone does not ask for the camera's picture, although it does make the classic
    // preview the host.
    connection_.setViewfinderPictureWanted(large || aids.analysed() || aids.magnifier);
}

// The position is a fraction of the picture, so 1.2 is kept as 1.0. It is not stored in the
// settings: each start begins at the centre, 0.5.
void ViewMenu::placeMagnifier(double x, double y) {
    magnifierX_ = std::clamp(x, 0.0, 1.0);
    magnifierY_ = std::clamp(y, 0.0, 1.0);
    apply();
}

void ViewMenu::pictureArrived() {
    // Cleared before the wake, or the callback could still see the stop and drop the repaint for
    // this picture.
    stopped_ = false;
    if (host_.load()) analysis_->wake();
}

void ViewMenu::showBlack() {
    // Set before the views go black, so analysis finishing later does not request a repaint.
    stopped_ = true;
    classic_->showBlack();
    large_->preview()->showBlack();
}

void ViewMenu::applyTexts() { large_->setWindowTitle(uiText("Vistrel Viewfinder")); }

}  // namespace vistrel
