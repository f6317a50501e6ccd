// Holding Windows' shut-down or sign-out while the program finishes a job, with the reason shown.
#pragma once

#include <QString>
#include <QtGlobal>

namespace varnolek::platform {

// While it lives, Windows lists this program with `reason` on its "apps are keeping Windows from
// shutting down" screen and waits for it (ShutdownBlockReasonCreate on the top-level `window`).
// Elsewhere nothing happens.
class ShutdownBlock {
public:
    ShutdownBlock(quintptr window, const QString& reason);
    ~ShutdownBlock();
    ShutdownBlock(const ShutdownBlock&) = delete;
    ShutdownBlock& operator=(const ShutdownBlock&) = delete;

private:
    quintptr _window = 0;
    bool _held = false;
};

}  // namespace varnolek::platform
