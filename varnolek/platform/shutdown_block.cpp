/*
 * Registers the reason with Windows on construction and withdraws it on destruction.
 */
#include "varnolek/platform/shutdown_block.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace varnolek::platform {

ShutdownBlock::ShutdownBlock(quintptr window, const QString& reason) : _window(window) {
#ifdef _WIN32
    const std::wstring text = reason.toStdWString();
    _held = window != 0 && ShutdownBlockReasonCreate(reinterpret_cast<HWND>(window), text.c_str()) != FALSE;
#else
    (void)reason;
#endif
}

ShutdownBlock::~ShutdownBlock() {
#ifdef _WIN32
    // A refused or skipped registration left _held false, so there is nothing to withdraw.
    if (_held) ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(_window));
#endif
}

}  // namespace varnolek::platform
