#pragma once

#include "app/MainView.h"

#include <QWidget>

#include <atomic>
#include <mutex>
#include <vector>

namespace vistrel {

// Control 1035: a black rectangle that shows the frame-size bars while a recording runs.
class SizeGraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit SizeGraphWidget(QWidget* parent = nullptr);

    // Any thread.
    void showBars(const std::vector<GraphBar>& bars);
    void clearBars();
    int graphWidth() const { return width_; }
    int graphHeight() const { return height_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestRepaint();

    std::mutex mutex_;
    std::vector<GraphBar> bars_;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
};

}  // namespace vistrel
