/*
 * Shows a modal message with bare Xlib on a display connection of its own, so it needs nothing
 * from Qt's painting. The layout is worked out once from the font and text, and both the drawing
 * and the button's hit test use it, which keeps them in agreement. The event loop blocks the
 * calling thread until a key, a click on OK or the window's close request ends it.
 */
#include "ui/PlainXMessage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace vistrel {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
constexpr int kIconSize = 32;

struct Layout {
    int width, height;
    int iconSize;  // 0: no icon
    int textX, textY;
    int buttonX, buttonY;
};

// The text is measured as a single line. With the icon, a text 200 wide and a font of ascent 11
// and descent 2, the row is 32 high, the window is 48 + 200 + 32 = 280 wide and 16 + 32 + 16 + 24
// + 16 = 104 high, and the button starts at x 104, y 64.
Layout layoutFor(XFontStruct* font, const std::string& text, bool withIcon) {
    const int textWidth = XTextWidth(font, text.c_str(), int(text.size()));
    const int lineHeight = font->ascent + font->descent;
    Layout l{};
    l.iconSize = withIcon ? kIconSize : 0;
    const int iconSpace = withIcon ? kIconSize + kMargin : 0;
    const int rowHeight = std::max(lineHeight, l.iconSize);
    // A short text still leaves room for the button between the margins.
    l.width = std::max(iconSpace + textWidth, kButtonWidth) + 2 * kMargin;
    l.height = kMargin + rowHeight + kMargin + kButtonHeight + kMargin;
    l.textX = kMargin + iconSpace;
    // XDrawString takes the baseline, not the top of the text, hence the added ascent: 16 + 9 + 11
    // = 36 in the example above.
    l.textY = kMargin + (rowHeight - lineHeight) / 2 + font->ascent;
    l.buttonX = (l.width - kButtonWidth) / 2;
    l.buttonY = kMargin + rowHeight + kMargin;
    return l;
}

// The error sign: a red disc with a white cross (black and white where no red can be had).
void drawErrorIcon(Display* display, Window window, GC gc, const Layout& l) {
    const int screen = DefaultScreen(display);
    XColor red{};
    red.red = 0xD000;
    red.green = red.blue = 0x2000;
    // XAllocColor fills in red.pixel only when it succeeds, so the pixel is used only then.
    const bool haveRed = XAllocColor(display, DefaultColormap(display, screen), &red) != 0;
    XSetForeground(display, gc, haveRed ? red.pixel : BlackPixel(display, screen));
    // X measures angles in 64ths of a degree, so 360 * 64 is the full circle.
    XFillArc(display, window, gc, kMargin, kMargin, unsigned(l.iconSize), unsigned(l.iconSize), 0, 360 * 64);
    XSetForeground(display, gc, WhitePixel(display, screen));
    XSetLineAttributes(display, gc, 3, LineSolid, CapRound, JoinRound);
    // The cross spans the middle half of the disc: from 24 to 40 for a 32 pixel icon at margin 16.
    const int near = kMargin + l.iconSize / 4, far = kMargin + l.iconSize * 3 / 4;
    XDrawLine(display, window, gc, near, near, far, far);
    XDrawLine(display, window, gc, near, far, far, near);
    // The same GC draws the text and the button frame next, so the thick line style and the white
    // colour must not stay set.
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    XSetForeground(display, gc, BlackPixel(display, screen));
}

void draw(Display* display, Window window, GC gc, XFontStruct* font, const Layout& l, const std::string& text) {
    XClearWindow(display, window);
    if (l.iconSize > 0) drawErrorIcon(display, window, gc, l);
    XDrawString(display, window, gc, l.textX, l.textY, text.c_str(), int(text.size()));
    XDrawRectangle(display, window, gc, l.buttonX, l.buttonY, kButtonWidth, kButtonHeight);
    const char ok[] = "OK";
    const int okWidth = XTextWidth(font, ok, 2);
    XDrawString(display, window, gc, l.buttonX + (kButtonWidth - okWidth) / 2,
                l.buttonY + (kButtonHeight + font->ascent - font->descent) / 2, ok, 2);
}

// The edges count as inside, because XDrawRectangle draws its outline at x + width and y + height
// too.
bool insideButton(const Layout& l, int x, int y) {
    return x >= l.buttonX && x <= l.buttonX + kButtonWidth && y >= l.buttonY && y <= l.buttonY + kButtonHeight;
}

}  // namespace

// Also returns false when the "fixed" font cannot be loaded. On either failure no window has been
// created, so the caller can show the message another way.
bool showPlainXMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    if (!font) {
        XCloseDisplay(display);
        return false;
    }
    const Layout l = layoutFor(font, text, icon == MessageIcon::Error);
    const int x = (DisplayWidth(display, screen) - l.width) / 2;
    const int y = (DisplayHeight(display, screen) - l.height) / 2;
    Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(l.width), unsigned(l.height), 1,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, caption.c_str());
    // By taking part in this protocol the window gets a message when the user closes it; otherwise
    // the window manager may cut the connection, on which Xlib ends the program by default.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // ClientMessage events arrive whatever this mask holds, so the close request needs no bit
    // here.
    XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XSetFont(display, gc, font->fid);
    XMapRaised(display, window);

    for (bool done = false; !done;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case Expose:
                // The count tells how many Expose events are still to follow; drawing at the last
                // one avoids repainting the whole window for each exposed part.
                if (event.xexpose.count == 0) draw(display, window, gc, font, l, text);
                break;
            case KeyPress: {
                // Index 0 is the key's unshifted symbol, so held modifiers do not change the
                // match.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
                break;
            }
            case ButtonPress:
                done = insideButton(l, event.xbutton.x, event.xbutton.y);
                break;
            case ClientMessage:
                done = Atom(event.xclient.data.l[0]) == deleteWindow;
                break;
            default:
                break;
        }
    }
    // The GC, font and window belong to this connection and are released while it is still open.
    XFreeGC(display, gc);
    XFreeFont(display, font);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return true;
}

}  // namespace vistrel
