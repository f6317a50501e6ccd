// The end records of a ZIP archive of more than 65,535 entries.
#pragma once

#include <QString>

namespace varnolek::exporting {

// Gives the ZIP archive at `path` the ZIP64 end records that a directory of more than 65,535
// entries needs, where its writer left them out (the zip library libxlsxwriter carries marks the
// count as kept in those records, then writes none, and readers refuse the archive); an archive
// that has them, or does not need them, is left as it is. The directory itself is not moved. Throws
// std::runtime_error carrying utils::file_write_error_text for `target` (the file the archive
// becomes; UTF-8) when the file cannot be read or written, or is no ZIP archive this can mend.
void complete_zip64_end(const QString& path, const QString& target);

}  // namespace varnolek::exporting
