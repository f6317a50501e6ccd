/*
 * Keeps top-level windows within the free area of their screen by attaching a WindowFit helper to
 * each. The helper sets a size at once from an assumed frame, then again at every show and every
 * change of screen, when the real frame may be known. Dialogs and fixed windows are also
 * positioned, once, at their first show. The geometry itself is done by three free functions that
 * keep no state: free_area(), fitted_size() and kept_inside().
 */
#include "varnolek/ui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace varnolek::ui {

namespace {

enum class Fit { Minimum, Dialog, Fixed };

// Keeps one window's size fitted to its screen: at its first show, when its frame is known, and
// on every change of screen. A dialog or a fixed window is also sized and placed at its first show.
class WindowFit : public QObject {
public:
    WindowFit(QWidget* window, Fit kind, const QSize& wanted, const QSize& start)
        : QObject(window), _window(window), _kind(kind), _wanted(wanted), _start(start) {
        // The helper is a child of the window and is deleted with it. This first fit runs before
        // any show, so it relies on TYPICAL_FRAME.
        window->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Sent before the window is put on the screen: a size and a position set here are the
        // ones it opens with.
        if (watched != _window || event->type() != QEvent::Show) return false;
        // The native handle may not exist before the show, so the connection is made here, and
        // only once: a second one would run fit() twice for each change of screen.
        if (!_connected && _window->windowHandle()) {
            _connected = true;
            connect(_window->windowHandle(), &QWindow::screenChanged, this, [this] { fit(); });
        }
        fit();
        // A window hidden and shown again keeps the position and size it had.
        if (_kind != Fit::Minimum && !_placed) {
            _placed = true;
            place();
        }
        return false;
    }

private:
    // The screen the window opens on: its parent window's, else its own.
    const QScreen* screen() const {
        // Can still be null when there is no screen at all, which is why both callers test the
        // result.
        const QWidget* parent = _window->parentWidget();
        const QScreen* screen = parent ? parent->window()->screen() : _window->screen();
        return screen ? screen : QGuiApplication::primaryScreen();
    }

    QMargins frame() const {
        if (const QWindow* handle = _window->windowHandle(); handle && _window->isVisible()) {
            const QMargins own = handle->frameMargins();
            if (!own.isNull()) return own;
        }
        return TYPICAL_FRAME;
    }

    void fit() {
        const QScreen* shown_on = screen();
        const QSize size = shown_on ? fitted_size(_wanted, free_area(*shown_on), frame()) : _wanted;
        if (_kind == Fit::Fixed)
            _window->setFixedSize(size);
        else
            _window->setMinimumSize(size);
    }

    void place() {
        const QScreen* shown_on = screen();
        if (!shown_on) return;
        const QRect free = free_area(*shown_on);
        const QMargins margins = frame();
        if (_kind == Fit::Dialog) {
            const QSize room = fitted_size(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), free, margins);
            const QSize wanted = _start.isValid() ? _start : _window->sizeHint();
            // The minimum is applied last, so it wins over both the wanted size and the room.
            _window->resize(wanted.boundedTo(room).expandedTo(_window->minimumSize()));
        }
        const QWidget* parent = _window->parentWidget();
        const QRect over = parent && parent->window()->isVisible() ? parent->window()->frameGeometry() : free;
        // Centres the outer frame, not the content, because QWidget::move() also counts from the
        // frame's corner.
        QRect outline(QPoint(0, 0), _window->size().grownBy(margins));
        outline.moveCenter(over.center());
        _window->move(kept_inside(outline, free).topLeft());
    }

    QPointer<QWidget> _window;
    Fit _kind;
    // The size as requested, never the reduced one, so a window shrunk for a small screen grows
    // back on a larger one.
    QSize _wanted;
    QSize _start;
    bool _connected = false;
    bool _placed = false;
};

}  // namespace

// A 1093 × 614 screen reporting all of itself as available yields 1093 × 574; one that already
// leaves out its taskbar is taken as reported.
QRect free_area(const QScreen& screen) {
    QRect area = screen.availableGeometry();
    if (area == screen.geometry()) area.setBottom(area.bottom() - TASKBAR_ALLOWANCE);
    return area;
}

// With TYPICAL_FRAME in a 1093 × 574 area the room is 1077 × 535, so 1200 × 700 becomes exactly
// that and 600 × 500 stays. The floor of 0 covers an area smaller than the frame.
QSize fitted_size(const QSize& wanted, const QRect& area, const QMargins& frame) {
    const int width = area.width() - frame.left() - frame.right();
    const int height = area.height() - frame.top() - frame.bottom();
    return QSize(std::max(0, std::min(wanted.width(), width)), std::max(0, std::min(wanted.height(), height)));
}

QRect kept_inside(const QRect& frame, const QRect& area) {
    QRect moved = frame;
    // Right and bottom go first so that left and top have the last word. A frame 1200 wide at x =
    // 0 in an area 1093 wide is first moved to -107, then back to 0, which keeps its top left
    // corner in view.
    if (moved.right() > area.right()) moved.moveRight(area.right());
    if (moved.bottom() > area.bottom()) moved.moveBottom(area.bottom());
    if (moved.left() < area.left()) moved.moveLeft(area.left());
    if (moved.top() < area.top()) moved.moveTop(area.top());
    return moved;
}

void fit_minimum_size(QWidget* window, const QSize& wanted) { new WindowFit(window, Fit::Minimum, wanted, QSize()); }

void fit_dialog(QWidget* dialog, const QSize& wanted_minimum, const QSize& start) {
    new WindowFit(dialog, Fit::Dialog, wanted_minimum, start);
}

void fit_fixed_size(QWidget* window, const QSize& wanted) { new WindowFit(window, Fit::Fixed, wanted, QSize()); }

}  // namespace varnolek::ui
