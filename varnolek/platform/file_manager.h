// Showing a folder in the system's file manager.
#pragma once

#include <QString>

namespace varnolek::platform {

// Opens `folder` in the file manager (Windows Explorer elsewhere the desktop's default), passing
// the path as one argument, never through a shell. False when the folder does not exist or
// nothing could be started.
bool show_folder(const QString& folder);

}  // namespace varnolek::platform
