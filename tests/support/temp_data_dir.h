// A fresh data folder for one test: VARNOLEK_DATA_DIR points at it while the fixture lives.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace varnolek::testing {

// Sets an environment variable for its lifetime and restores the previous state (unset or value).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

class TempDataDir {
public:
    TempDataDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    ScopedEnv env_;
};

// A gtest fixture with its own data folder.
class DataDirTest : public ::testing::Test {
protected:
    TempDataDir data_dir;
};

}  // namespace varnolek::testing
