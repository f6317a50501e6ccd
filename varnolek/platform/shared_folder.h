// The data folder made usable by every Windows account of the PC.
#pragma once

#include <QString>

#include <optional>

namespace varnolek::platform {

// The well-known SID of the local Users group.
inline constexpr const wchar_t* USERS_GROUP_SID = L"S-1-5-32-545";

// On Windows: grants the local Users group modify rights on `folder`, inherited by every file and
// folder made inside it, so that what one account creates there another can change (the default
// rights of ProgramData let the others only read it). Returns the failure in English, with the
// system's text and code, or nothing when it worked. Elsewhere it does nothing: a folder's own
// rights are the user's business there.
std::optional<QString> share_folder_with_all_users(const QString& folder);

}  // namespace varnolek::platform
