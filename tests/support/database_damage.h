// Database files damaged the ways a disk, a copy or a careless hand damages them.
#pragma once

#include <QString>

namespace varnolek::testing {

// Overwrites with zeros the whole page of the file that holds the root of `table` (a table or
// index of sqlite_master). The file must have no open connection and no write-ahead journal.
void zero_root_page(const QString& db_path, const QString& table);

// Overwrites with zeros page 1 after its 100-byte header: the schema can no longer be read.
void zero_schema_page(const QString& db_path);

// Cuts the file to `bytes`.
void truncate_file(const QString& path, qint64 bytes);

// Makes a file read-only for this process while the object lives: its write permissions are
// taken away, or, for root (whom permissions do not stop), it is marked immutable. ok() is false
// when neither is possible here (a test then skips).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool ok() const { return ok_; }

private:
    QString path_;
    bool immutable_ = false;
    bool ok_ = false;
};

}  // namespace varnolek::testing
