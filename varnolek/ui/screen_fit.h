// Top-level windows that fit the screen they open on, down to a laptop at 125 % display scaling
// (1093 × 614 logical pixels): never a minimum size larger than the screen's free area.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace varnolek::ui {

// Kept free at the bottom of a screen that reports no taskbar of its own (an auto-hidden one, or
// a platform that does not tell): a Windows taskbar is 40 to 48 pixels high.
inline constexpr int TASKBAR_ALLOWANCE = 40;

// The frame Windows puts around a window at 100 %, taken until the window's own is known.
inline constexpr QMargins TYPICAL_FRAME = QMargins(8, 31, 8, 8);

// The part of `screen` a window may cover: its available area, less the taskbar allowance when
// that area is the whole screen.
QRect free_area(const QScreen& screen);

// `wanted`, made smaller where needed so that a window of that size inside `frame` fits `area`.
QSize fitted_size(const QSize& wanted, const QRect& area, const QMargins& frame);

// `frame` (a window's frame geometry) moved by as little as it takes to lie inside `area`, or to
// start at its top left corner where it is larger.
QRect kept_inside(const QRect& frame, const QRect& area);

// Gives `window` the minimum size `wanted`, or less where the free area of its screen is smaller,
// frame included; fits it again once the window's own frame is known and whenever the window
// moves to another screen.
void fit_minimum_size(QWidget* window, const QSize& wanted);

// A dialog's minimum size as fit_minimum_size gives it; and, when it is first shown, its size hint
// (or `start`, when given) where the free area has room for it, else the whole free area, never
// below the minimum. It opens centred over its parent window, its frame inside the free area.
void fit_dialog(QWidget* dialog, const QSize& wanted_minimum, const QSize& start = QSize());

// A window of one size only: `wanted`, or less where the free area is smaller, as above.
void fit_fixed_size(QWidget* window, const QSize& wanted);

}  // namespace varnolek::ui
