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

// Keeps one window's minimum size fitted: at its first show, when its frame is known, and on
// every change of screen.
class MinimumSizeFit : public QObject {
public:
    MinimumSizeFit(QWidget* window, const QSize& wanted) : QObject(window), _window(window), _wanted(wanted) {
        window->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Show && !_connected && _window->windowHandle()) {
            _connected = true;
            connect(_window->windowHandle(), &QWindow::screenChanged, this, [this] { fit(); });
            fit();
        }
        return false;
    }

private:
    void fit() {
        const QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            _window->setMinimumSize(_wanted);
            return;
        }
        QMargins frame = TYPICAL_FRAME;
        if (const QWindow* handle = _window->windowHandle(); handle && _window->isVisible()) {
            const QMargins own = handle->frameMargins();
            if (!own.isNull()) frame = own;
        }
        _window->setMinimumSize(fitted_size(_wanted, free_area(*screen), frame));
    }

    QPointer<QWidget> _window;
    QSize _wanted;
    bool _connected = false;
};

}  // namespace

QRect free_area(const QScreen& screen) {
    QRect area = screen.availableGeometry();
    if (area == screen.geometry()) area.setBottom(area.bottom() - TASKBAR_ALLOWANCE);
    return area;
}

QSize fitted_size(const QSize& wanted, const QRect& area, const QMargins& frame) {
    const int width = area.width() - frame.left() - frame.right();
    const int height = area.height() - frame.top() - frame.bottom();
    return QSize(std::max(0, std::min(wanted.width(), width)), std::max(0, std::min(wanted.height(), height)));
}

void fit_minimum_size(QWidget* window, const QSize& wanted) { new MinimumSizeFit(window, wanted); }

}  // namespace varnolek::ui
