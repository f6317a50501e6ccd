/*
 * Passes the id to the shell as a zero-terminated wide string and discards the result on purpose.
 */
#include "varnolek/platform/taskbar.h"

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace varnolek::platform {

void set_taskbar_app_id(const QString& app_id) {
#ifdef _WIN32
    const std::wstring id = app_id.toStdWString();
    (void)SetCurrentProcessExplicitAppUserModelID(id.c_str());
#else
    (void)app_id;
#endif
}

}  // namespace varnolek::platform
