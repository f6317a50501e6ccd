// The Windows taskbar's application id of the process (nothing to do elsewhere).
#pragma once

#include <QString>

namespace varnolek::platform {

// Groups the process's windows under `app_id` on the Windows taskbar; a no-op on other systems.
// A refusal by the shell is ignored: the id only affects how the taskbar groups windows.
void set_taskbar_app_id(const QString& app_id);

}  // namespace varnolek::platform
