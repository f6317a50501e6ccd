// The register of the persons who may hold equipment: lists, searches, creation with normalised
// texts, changes, deactivation instead of removal, and the stored copies of their photos.
#pragma once

#include "varnolek/services/service_base.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnolek::services {

// The arguments of PersonnelService::create, by name:
//   service.create({.sicil_no = s, .ad = ad, .soyad = soyad, .rutbe = rutbe});
struct NewPersonnel {
    QString sicil_no{};
    QString ad{};
    QString soyad{};
    std::optional<QString> rutbe{};
    std::optional<QString> birim{};
    std::optional<QString> telefon{};
    std::optional<QString> email{};
    std::optional<QString> photo_path{};
    std::optional<Json> dynamic_fields{};
};

class PersonnelService : public ServiceBase {
public:
    explicit PersonnelService(db::Session& session, std::optional<db::models::User> current_user = std::nullopt)
        : ServiceBase(session, std::move(current_user)) {}

    // Active persons only unless `include_inactive`; ordered by soyad, then ad, in character-code
    // order; no limit.
    std::vector<db::models::Personnel> get_all(bool include_inactive = false);
    // Active or passive.
    std::optional<db::models::Personnel> get_by_id(std::int64_t personnel_id);
    // Exact service number: same characters, same letter case.
    std::optional<db::models::Personnel> get_by_sicil(const QString& sicil_no);
    // Any of ad, soyad, sicil_no, birim, rutbe contains the query, A–Z case folded; the query as
    // passed ("%" and "_" are wild cards); filtered and ordered as get_all.
    std::vector<db::models::Personnel> search(const QString& query, bool include_inactive = false);

    // sicil_no upper-cased (not trimmed), ad and soyad trimmed, rutbe/birim/telefon trimmed when
    // given and not empty, email trimmed and lower-cased likewise, photo_path as passed.
    // Refuses "Bu sicil numarası zaten kayıtlı: " + the number as passed, active or passive.
    db::models::Personnel create(const NewPersonnel& args);
    // Accepts sicil_no, ad, soyad, rutbe, birim, telefon, email, photo_path, dynamic_fields, is_active.
    db::models::Personnel& update(db::models::Personnel& personnel, const FieldValues& values);
    // A person is never removed: deactivation writes a "DELETE" entry, reactivation an "UPDATE"
    // one, whatever the flag was. The items the person holds stay out.
    db::models::Personnel& deactivate(db::models::Personnel& personnel);
    db::models::Personnel& activate(db::models::Personnel& personnel);

    // Copies the image to <photos_dir>/<sicil_no> with the extension of its real format
    // (picture_extension), replacing an earlier copy of that name, sets photo_path and returns it.
    // `photos_dir` must be the data folder's "photos" folder or lie inside it (by default it is
    // that folder); a service number that is no safe file name, a folder elsewhere, a source that
    // decodes as no picture, or a source that is the destination itself is refused and nothing changes.
    QString save_photo(db::models::Personnel& personnel, const QString& source_path,
                       const std::optional<QString>& photos_dir = std::nullopt);
    // Clears photo_path; the file is deleted only when it lies inside the data folder's "photos"
    // folder (a path the user picked elsewhere is never touched).
    void delete_photo(db::models::Personnel& personnel);

    std::int64_t get_count(bool active_only = true);

private:
    db::models::Personnel& set_active(db::models::Personnel& personnel, bool active);
};

// The data folder's "photos" folder (not created here).
QString default_photos_dir();

// Where a stored photo path is found in this data folder. A path whose file is missing, or that
// lies in the "photos" folder of another data folder (one holding a "varnolek.db"), gives the file
// of the same name in `photos_dir` (by default this data folder's) when there is one: the path of a
// database restored or moved from elsewhere. Any other path comes back as stored.
QString resolve_photo_path(const QString& stored_path, const std::optional<QString>& photos_dir = std::nullopt);

// The extension under which the picture at `path` is kept: the file's own when it names the format
// the content decodes as (".jpeg" of a JPEG stays), else that format's (".jpg", ".png", ".gif" …).
// Refuses, with "Fotoğraf okunamadı: " and the path, a file that decodes as no picture: an empty
// or damaged file, or a format this program cannot read.
QString picture_extension(const QString& path);
// Whether `name` may be the stem of a photo's file name on every platform: no separators, no
// drive colon or other reserved character, no reserved device name, no trailing dot or blank.
bool is_safe_file_stem(const QString& name);

}  // namespace varnolek::services
