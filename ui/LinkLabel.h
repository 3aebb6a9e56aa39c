#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace vistrel {

// A static text that behaves as a hyperlink: underlined, blue, purple while the left button
// is held down with the cursor on it, and opening its address with the desktop's default
// handler when the button is released over it.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    void setUrl(const QString& url) { url_ = url; }
    QString url() const { return url_; }

    // What opens the address; QDesktopServices::openUrl unless replaced (tests).
    using Opener = std::function<void(const QUrl&)>;
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    bool isPressed() const { return pressed_; }
    bool isTracking() const { return tracking_; }

    static QColor normalColor() { return QColor(0, 0, 255); }
    static QColor pressedColor() { return QColor(128, 0, 128); }
    // While pressed, the cursor is polled this often so that sliding off turns the link
    // back to blue at once, even though no mouse event reaches us then.
    static constexpr int kTrackPollMs = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool contains(const QPoint& local) const;
    bool cursorInside() const;
    void beginTracking();
    void endTracking();
    void pollCursor();

    bool pressed_ = false;
    bool tracking_ = false;
    QString url_;
    Opener opener_;
    QTimer trackTimer_;
};

}  // namespace vistrel
