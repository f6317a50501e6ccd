/*
 * Adds an entry to a folder's access list that lets the group of USERS_GROUP_SID modify the folder
 * and what lies in it. The current list is read, merged with the new entry and written back, each
 * step running only when the one before succeeded. An empty result means success; otherwise it
 * holds the text of the step that failed. Elsewhere than on Windows nothing is changed and the
 * result is empty.
 */
#include "varnolek/platform/shared_folder.h"

#ifdef _WIN32
#include "varnolek/platform/system_error.h"

#include <QDir>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#endif

namespace varnolek::platform {

#ifdef _WIN32

namespace {

// What Explorer calls "Modify": read, write, run and delete, not the right to change rights.
constexpr DWORD MODIFY_RIGHTS = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

QString failure(const char* step, const std::wstring& path, DWORD code) {
    // One arg call fills all three places together, so a "%3" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("%1 failed for %2: %3")
        .arg(QString::fromLatin1(step), QString::fromStdWString(path), system_error_text(code));
}

}  // namespace

std::optional<QString> share_folder_with_all_users(const QString& folder) {
    const std::wstring path = QDir::toNativeSeparators(QDir(folder).absolutePath()).toStdWString();
    PSID users = nullptr;
    if (!ConvertStringSidToSidW(USERS_GROUP_SID, &users)) return failure("ConvertStringSidToSidW", path, GetLastError());

    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &current, nullptr, &descriptor);
    std::optional<QString> result;
    if (code != ERROR_SUCCESS) {
        result = failure("GetNamedSecurityInfoW", path, code);
    } else {
        EXPLICIT_ACCESSW access{};
        access.grfAccessPermissions = MODIFY_RIGHTS;
        access.grfAccessMode = GRANT_ACCESS;
        // Files and subfolders inherit the entry, so what is made there later by one user is open
        // to the others.
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        access.Trustee.ptstrName = static_cast<LPWSTR>(users);
        PACL granted = nullptr;
        // GRANT_ACCESS merges with `current`, which keeps the other entries. `current` points into
        // `descriptor`, so that must not be freed before this call.
        code = SetEntriesInAclW(1, &access, current, &granted);
        if (code != ERROR_SUCCESS) {
            result = failure("SetEntriesInAclW", path, code);
        } else {
            // A copy, because SetNamedSecurityInfoW takes a non-const name.
            std::wstring target = path;
            code = SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         granted, nullptr);
            if (code != ERROR_SUCCESS) result = failure("SetNamedSecurityInfoW", path, code);
            LocalFree(granted);
        }
        LocalFree(descriptor);
    }
    LocalFree(users);
    return result;
}

#else

std::optional<QString> share_folder_with_all_users(const QString& folder) {
    (void)folder;
    return std::nullopt;
}

#endif

}  // namespace varnolek::platform
