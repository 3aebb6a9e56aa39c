#pragma once

#include <QPushButton>
#include <QTimer>

class QPainter;

namespace vistrel {

// The push button of all our dialogs. With the desktop's visual styles active the platform
// draws it; otherwise it draws itself flat: the face lightens under the mouse, one-pixel
// edges (two for the default button) that swap colours while pressed, a centred caption with
// its mnemonic underlined, an embossed caption when disabled and a dotted focus frame.
class ThemedButton : public QPushButton {
    Q_OBJECT
public:
    explicit ThemedButton(QWidget* parent = nullptr);
    explicit ThemedButton(const QString& text, QWidget* parent = nullptr);

    // Draws the button as it currently looks into `painter` (client origin at 0,0): our own
    // drawing while visual styles are off, the platform's otherwise. Used to capture buttons
    // into off-screen pictures.
    void drawInto(QPainter& painter);

    bool isHovered() const { return hovered_; }

    // The width a caption needs: its text and a margin on each side that clears the focus frame.
    static int captionWidth(const QFontMetrics& fm, const QString& caption);
    QSize sizeHint() const override;

    // How often the cursor is polled while the button is lit.
    static constexpr int kHoverPollMs = 10;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawFlat(QPainter& painter);
    bool cursorInside() const;
    void startHoverIfInside();
    void pollHover();
    void setHovered(bool hovered);

    bool hovered_ = false;
    QTimer hoverTimer_;
};

}  // namespace vistrel
