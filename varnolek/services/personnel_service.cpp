/*
 * Keeps the register of persons through the database session and the copies of their photos on
 * disk. A changing method passes the write check before it touches anything, then changes the
 * model object and hands it to the session; creating a person and switching one on or off also
 * write a log entry here. The photo functions all measure paths against the "photos" folder of the
 * data folder: saving and deleting ask lies_within before they touch a file there, and
 * resolve_photo_path maps stored paths of another data folder onto it. Saving goes from the
 * source's decoded format to a partial copy, then a rename, and only then to the person's
 * photo_path.
 */
#include "varnolek/services/personnel_service.h"

#include "varnolek/config.h"
#include "varnolek/constants.h"
#include "varnolek/platform/move_retry.h"
#include "varnolek/platform/paths.h"
#include "varnolek/utils/identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <filesystem>
#include <system_error>

namespace varnolek::services {

namespace models = db::models;

namespace {

const QString PERSONNEL_TABLE = QStringLiteral("personnel");
const QString SICIL_TAKEN = QStringLiteral("Bu sicil numarası zaten kayıtlı: ");
// Begins with a blank because it is appended straight after a WHERE clause or stands alone. The id
// at the end gives persons of the same name a fixed order.
const QString ORDER = QStringLiteral(" ORDER BY personnel.soyad, personnel.ad, personnel.id");

QString action(const char* name) { return QString::fromLatin1(name); }

// Ties each field name that update accepts to its member of the model. Built on the first call and
// shared by the later ones.
const std::vector<UpdatableField<models::Personnel>>& personnel_fields() {
    using P = models::Personnel;
    static const std::vector<UpdatableField<P>> fields{
        updatable("sicil_no", &P::sicil_no),     updatable("ad", &P::ad),
        updatable("soyad", &P::soyad),           updatable("rutbe", &P::rutbe),
        updatable("birim", &P::birim),           updatable("telefon", &P::telefon),
        updatable("email", &P::email),           updatable("photo_path", &P::photo_path),
        updatable("dynamic_fields", &P::dynamic_fields), updatable("is_active", &P::is_active),
    };
    return fields;
}

// On Windows "C:/Data/Photos" and "c:/data/photos" are one folder; elsewhere the letter case tells
// two names apart.
constexpr Qt::CaseSensitivity PATH_CASE =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// Works on the text alone, so it also serves paths that do not exist yet. Parts such as ".." are
// folded away: "photos/../a.jpg" no longer begins with "photos" when the prefixes are compared.
QString absolute_clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether `path` is `root` or lies below it, first as written, then with links resolved.
bool lies_within(const QString& path, const QString& root) {
    // The slash added to the root keeps its neighbours out: below "/d/photos" lies
    // "/d/photos/a.jpg" but not "/d/photos2/a.jpg".
    const auto within = [](const QString& p, const QString& r) {
        return p.compare(r, PATH_CASE) == 0 || p.startsWith(r + QLatin1Char('/'), PATH_CASE);
    };
    if (!within(absolute_clean(path), absolute_clean(root))) return false;
    const QString real_root = QFileInfo(root).canonicalFilePath();
    if (real_root.isEmpty()) return true;  // no photos folder yet: nothing on disk can lead elsewhere
    // The nearest part of the path that exists, with its links resolved, must still be inside.
    QString existing = absolute_clean(path);
    // A path that does not exist has an empty canonical form, so the walk goes up to the first
    // part that has one. With only "/d/photos" on disk, "/d/photos/new/a.jpg" is judged by
    // "/d/photos".
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        // At the top of the tree the parent is the path itself; without this test a path on a
        // drive that is not there would loop for ever.
        if (parent == existing) return false;
        existing = parent;
    }
    return within(QFileInfo(existing).canonicalFilePath(), real_root);
}

// The picture's size for the decoding test: small, so that a camera's full picture is not
// allocated whole (JPEG decodes at a fraction of its size directly).
constexpr int PROBE_SIZE = 64;

}  // namespace

QString default_photos_dir() { return QDir(load_config().data_dir).filePath(QStringLiteral("photos")); }

QString resolve_photo_path(const QString& stored_path, const std::optional<QString>& photos_dir) {
    if (stored_path.isEmpty()) return stored_path;
    const QString root = photos_dir.value_or(default_photos_dir());
    // Returned even when its file is missing, so that a lost "sub/a.jpg" is not exchanged for
    // another picture "a.jpg" at the root.
    if (lies_within(stored_path, root)) return stored_path;
    const QFileInfo stored(stored_path);
    const QFileInfo folder(stored.absolutePath());
    // Both signs are needed: the folder is called "photos" and the database file lies beside it. A
    // "photos" folder of the user's own, without a database next to it, keeps its path.
    const bool in_other_data_folder =
        folder.fileName().compare(QStringLiteral("photos"), PATH_CASE) == 0 &&
        QFileInfo(folder.dir().filePath(QString::fromLatin1(constants::DB_FILE_NAME))).isFile();
    if (stored.isFile() && !in_other_data_folder) return stored_path;
    // Only the file name is carried over, not any subfolder. When the root has no such file the
    // stored path goes back unchanged.
    const QString here = QDir(root).filePath(stored.fileName());
    return QFileInfo(here).isFile() ? here : stored_path;
}

QString picture_extension(const QString& path) {
    const auto unreadable = [&] {
        return Refusal(QStringLiteral("Fotoğraf okunamadı: ") + QDir::toNativeSeparators(path) +
                       QStringLiteral("\nDosya boş, bozuk ya da desteklenmeyen bir biçimde."));
    };
    // Only a regular file is read: a device or a pipe would block.
    if (!QFileInfo(path).isFile()) throw unreadable();
    QImageReader reader(path);
    // The suffix is not believed: a PNG saved as "a.jpg" gives the format "png" and so the
    // extension ".png".
    reader.setDecideFormatFromContent(true);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    // Must be set before read, which decodes at this size: a picture of 4000 by 3000 is asked for
    // at 64 by 48. Where the size cannot be told beforehand, the picture is decoded in full.
    const QSize full = reader.size();
    if (full.isValid()) reader.setScaledSize(full.scaled(QSize(PROBE_SIZE, PROBE_SIZE), Qt::KeepAspectRatio));
    // The format is recognised from the start of the content; only the decoding shows that a
    // picture follows.
    if (format.isEmpty() || reader.read().isNull()) throw unreadable();
    // The names a format goes by, its usual one first; any other format is named by itself.
    static const std::vector<QStringList> aliases{{QStringLiteral("jpg"), QStringLiteral("jpeg")},
                                                  {QStringLiteral("tif"), QStringLiteral("tiff")}};
    const QString own = QFileInfo(path).suffix().toLower();
    // A JPEG named "a.JPEG" gives ".jpeg", since its own suffix is one of the format's names; a
    // JPEG named "a.png" gives ".jpg", the first of them.
    for (const QStringList& names : aliases)
        if (names.contains(format)) return QLatin1Char('.') + (names.contains(own) ? own : names.first());
    return QLatin1Char('.') + format;
}

bool is_safe_file_stem(const QString& name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        // A separator would turn the name into a path: "12/345" would put the photo into a folder
        // "12", and "../x" above the photos folder.
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return false;
    // Windows takes a device name as the device even with an extension behind it, so "CON.jpg"
    // would not become a file.
    if (platform::is_reserved_device_name(name)) return false;
    return true;
}

std::vector<models::Personnel> PersonnelService::get_all(bool include_inactive) {
    return _session.select<models::Personnel>((include_inactive ? QString() : QStringLiteral("WHERE is_active = 1")) + ORDER);
}

std::optional<models::Personnel> PersonnelService::get_by_id(std::int64_t personnel_id) {
    return _session.get<models::Personnel>(personnel_id);
}

// create stores the number in upper case, so "ab12" does not find the person created under "AB12".
std::optional<models::Personnel> PersonnelService::get_by_sicil(const QString& sicil_no) {
    return _session.first<models::Personnel>(QStringLiteral("WHERE personnel.sicil_no = ?"), sicil_no);
}

// The OR terms stand in parentheses because AND binds tighter: without them the test for active
// persons would apply to the rutbe term alone. Column and pattern both go through search_fold, so
// that they are compared in the same form.
std::vector<models::Personnel> PersonnelService::search(const QString& query, bool include_inactive) {
    const QString pattern = like_pattern(query);
    // The full name "ad soyad" as one text finds "zeynep kaya", and the name or the surname alone
    // as well, since the pattern is open at both ends.
    const QString tail = QStringLiteral("WHERE (search_fold(ad || ' ' || soyad) LIKE search_fold(?) OR "
                                        "search_fold(sicil_no) LIKE search_fold(?) OR search_fold(birim) LIKE search_fold(?) OR "
                                        "search_fold(rutbe) LIKE search_fold(?))") +
                         (include_inactive ? QString() : QStringLiteral(" AND is_active = 1")) + ORDER;
    // One value for each "?" of the clause, in order; a further searched column needs a further
    // pattern here.
    return _session.select<models::Personnel>(tail, pattern, pattern, pattern, pattern);
}

models::Personnel PersonnelService::create(const NewPersonnel& args) {
    _require_write();
    // Brought into its stored form before the look-up, so that the twin check sees the number as
    // it will be written.
    const QString sicil_no = utils::identifier(args.sicil_no).toUpper();
    if (db::identifier_twin<models::Personnel>(_session, "sicil_no", sicil_no)) throw Refusal(SICIL_TAKEN + args.sicil_no);

    models::Personnel person;
    person.sicil_no = sicil_no;
    person.ad = args.ad.trimmed();
    person.soyad = args.soyad.trimmed();
    person.rutbe = optional_trimmed(args.rutbe);
    person.birim = optional_trimmed(args.birim);
    person.telefon = optional_trimmed(args.telefon);
    person.email = optional_trimmed(args.email);
    if (person.email) person.email = person.email->toLower();
    person.photo_path = args.photo_path;
    // No value, a JSON null, an array or an empty object all become an empty object, so the new
    // person's field holds an object in each case.
    person.dynamic_fields =
        args.dynamic_fields && args.dynamic_fields->is_object() && !args.dynamic_fields->empty() ? *args.dynamic_fields
                                                                                                 : Json::object();
    person.is_active = true;
    // Comes before the log entry, which needs the id of the new row.
    _session.add(person);

    // Logs the arguments as passed, not as stored: for "ab12" the entry says "ab12" while the row
    // holds "AB12".
    _log_action(action(models::AuditAction::CREATE), PERSONNEL_TABLE, person.id, std::nullopt,
                Json{{"sicil_no", args.sicil_no.toStdString()},
                     {"ad", args.ad.toStdString()},
                     {"soyad", args.soyad.toStdString()},
                     {"rutbe", detail::to_json(args.rutbe)},
                     {"birim", detail::to_json(args.birim)}});
    return person;
}

models::Personnel& PersonnelService::update(models::Personnel& personnel, const FieldValues& values) {
    _require_write();
    // A new service number loses its invisible characters and may not look like another's.
    const FieldValues checked = detail::with_checked_text(values, "sicil_no", [&](const QString& given) {
        const QString sicil_no = utils::identifier(given);
        // An unchanged number skips the look-up, so a person whose number already has a twin can
        // still be edited in other fields.
        if (sicil_no != personnel.sicil_no &&
            db::identifier_twin<models::Personnel>(_session, "sicil_no", sicil_no, personnel.id))
            throw Refusal(SICIL_TAKEN + given);
        return sicil_no;
    });
    return _update_fields(personnel, checked, PERSONNEL_TABLE, personnel_fields());
}

models::Personnel& PersonnelService::deactivate(models::Personnel& personnel) { return set_active(personnel, false); }

models::Personnel& PersonnelService::activate(models::Personnel& personnel) { return set_active(personnel, true); }

// Only the flag changes; the row stays, so transactions that name the person still find it.
models::Personnel& PersonnelService::set_active(models::Personnel& personnel, bool active) {
    _require_write();
    personnel.is_active = active;
    _session.update(personnel);
    if (active)
        _log_action(action(models::AuditAction::UPDATE), PERSONNEL_TABLE, personnel.id, std::nullopt, std::nullopt,
                    QStringLiteral("Personnel reactivated: ") + personnel.sicil_no);
    else
        _log_action(action(models::AuditAction::DELETE), PERSONNEL_TABLE, personnel.id, std::nullopt, std::nullopt,
                    QStringLiteral("Personnel deactivated: ") + personnel.sicil_no);
    return personnel;
}

// The checks and the decoding come before the first write of a file, and photo_path changes after
// the rename. A refusal on the way therefore leaves the person pointing at the earlier photo.
QString PersonnelService::save_photo(models::Personnel& personnel, const QString& source_path,
                                     const std::optional<QString>& photos_dir) {
    _require_write();
    if (!is_safe_file_stem(personnel.sicil_no))
        throw Refusal(QStringLiteral("Bu sicil numarası fotoğraf dosyası adı olarak kullanılamaz: ") + personnel.sicil_no);
    const QString root = default_photos_dir();
    const QString folder = photos_dir.value_or(root);
    // Asked before mkpath, so that no folder is created outside the photos folder.
    if (!lies_within(folder, root))
        throw Refusal(QStringLiteral("Fotoğraflar yalnızca veri klasörünün \"photos\" klasörüne kaydedilebilir."));
    if (!QFileInfo(source_path).isFile())
        throw Refusal(QStringLiteral("Fotoğraf dosyası bulunamadı: ") + source_path);
    const QString extension = picture_extension(source_path);
    // Asked a second time because the folders now exist: while the photos folder was missing, the
    // first answer rested on the text alone, and links can be followed only now.
    if (!QDir().mkpath(folder) || !lies_within(folder, root))
        throw Refusal(QStringLiteral("Fotoğraf klasörü oluşturulamadı: ") + folder);

    const QString destination = QDir(folder).filePath(personnel.sicil_no + extension);
    const QFileInfo dest_info(destination);
    // Canonical paths show one file behind two spellings or a link, so the stored photo chosen
    // again by another route is recognised.
    if (dest_info.exists() && dest_info.canonicalFilePath() == QFileInfo(source_path).canonicalFilePath())
        throw Refusal(QStringLiteral("Fotoğraf kendi üzerine kopyalanamaz: ") + source_path);

    // A copy under a temporary name, renamed over the old photo only once it is whole.
    const QString partial = destination + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a partial file left by an interrupted save has to go
    // first; Windows does not delete it while it is marked read-only.
    platform::clear_read_only(partial);
    QFile::remove(partial);
    if (!QFile::copy(source_path, partial)) {
        QFile::remove(partial);
        throw Refusal(QStringLiteral("Fotoğraf kopyalanamadı: ") + source_path);
    }
    // The copy is ours: writable even when its source is not (a CD, a file marked read-only), so
    // that the next photo, a deletion or a restore can replace it.
    QFile::setPermissions(partial, QFile::permissions(source_path) | QFileDevice::WriteOwner);
    {
        // Windows sets file times only through a handle that may write attributes.
        QFile source(source_path);
        // Both files close at the end of this block, before the rename: Windows as a rule does not
        // rename a file that is still open.
        QFile copy(partial);
        // ReadWrite keeps the copied content, where WriteOnly would empty the file. If either file
        // does not open, the photo is still saved and merely keeps the times of the copying.
        if (source.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadWrite)) {
            copy.setFileTime(source.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
            copy.setFileTime(source.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
        }
    }
    platform::clear_read_only(destination);  // a photo saved read-only by an earlier version
    std::error_code error;
    // The partial file lies in the destination's own folder, so the rename does not have to cross
    // from one file system to another.
    platform::rename_replacing(platform::to_fs_path(partial), platform::to_fs_path(destination), error);
    if (error) {
        QFile::remove(partial);
        throw Refusal(QStringLiteral("Fotoğraf kaydedilemedi: ") + destination);
    }

    personnel.photo_path = destination;
    _session.update(personnel);
    return destination;
}

void PersonnelService::delete_photo(models::Personnel& personnel) {
    _require_write();
    if (!personnel.photo_path || personnel.photo_path->isEmpty()) return;
    // Resolved first, so that a path taken over from another data folder leads to the file in this
    // one.
    const QString path = resolve_photo_path(*personnel.photo_path);
    if (QFileInfo(path).isFile() && lies_within(path, default_photos_dir())) {
        platform::clear_read_only(path);
        QFile::remove(path);
    }
    // Cleared also when the file was missing or lies outside the photos folder.
    personnel.photo_path.reset();
    _session.update(personnel);
}

std::int64_t PersonnelService::get_count(bool active_only) {
    return active_only ? _session.count<models::Personnel>(QStringLiteral("WHERE is_active = 1"))
                       : _session.count<models::Personnel>();
}

}  // namespace varnolek::services
