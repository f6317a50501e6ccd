// Reads the files the label screens write back: ZIP packages (DOCX, XLSX) entry by entry, their XML
// parts as small trees, and PDF pages as pictures through poppler's tools.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <vector>

namespace varnolek::testing {

// Every entry of a ZIP archive by name, in archive order; empty (and a failed test) when it is no archive.
inline std::vector<std::pair<QString, QByteArray>> zip_entries(const QByteArray& archive) {
    std::vector<std::pair<QString, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!za) {
        ADD_FAILURE() << "not a ZIP archive: " << zip_error_strerror(&error);
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size));
            zip_fclose(f);
        }
        entries.emplace_back(QString::fromUtf8(st.name), data);
    }
    zip_close(za);
    zip_error_fini(&error);
    return entries;
}

inline QMap<QString, QByteArray> zip_map(const QByteArray& archive) {
    QMap<QString, QByteArray> map;
    for (auto& [name, data] : zip_entries(archive)) map.insert(name, data);
    return map;
}

// One XML element with its qualified name, attributes by qualified name, own text and children.
struct XmlNode {
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    std::vector<XmlNode> children;

    QString attr(const QString& qualified) const { return attributes.value(qualified); }
    // Direct children of this name.
    std::vector<const XmlNode*> kids(const QString& qualified) const {
        std::vector<const XmlNode*> found;
        for (const XmlNode& c : children)
            if (c.name == qualified) found.push_back(&c);
        return found;
    }
    const XmlNode* kid(const QString& qualified) const {
        const auto found = kids(qualified);
        return found.empty() ? nullptr : found.front();
    }
    // Every descendant of this name, in document order.
    std::vector<const XmlNode*> all(const QString& qualified) const {
        std::vector<const XmlNode*> found;
        std::function<void(const XmlNode&)> walk = [&](const XmlNode& n) {
            for (const XmlNode& c : n.children) {
                if (c.name == qualified) found.push_back(&c);
                walk(c);
            }
        };
        walk(*this);
        return found;
    }
    const XmlNode* first(const QString& qualified) const {
        const auto found = all(qualified);
        return found.empty() ? nullptr : found.front();
    }
};

// The document element of `xml`; a malformed document fails the test.
inline XmlNode parse_xml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    XmlNode root;
    std::vector<XmlNode*> stack;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            XmlNode* node = nullptr;
            if (stack.empty()) {
                node = &root;
            } else {
                stack.back()->children.emplace_back();
                node = &stack.back()->children.back();
            }
            node->name = reader.qualifiedName().toString();
            for (const auto& a : reader.attributes()) node->attributes.insert(a.qualifiedName().toString(), a.value().toString());
            stack.push_back(node);
        } else if (reader.isEndElement()) {
            stack.pop_back();
        } else if (reader.isCharacters() && !stack.empty()) {
            stack.back()->text += reader.text().toString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return root;
}

// The text of a paragraph or cell as a reader sees it: w:t texts, w:br as "\n", w:tab as "\t".
inline QString word_text(const XmlNode& node) {
    QString text;
    std::function<void(const XmlNode&)> walk = [&](const XmlNode& n) {
        for (const XmlNode& c : n.children) {
            if (c.name == QLatin1String("w:t")) text += c.text;
            else if (c.name == QLatin1String("w:br")) text += QLatin1Char('\n');
            else if (c.name == QLatin1String("w:tab")) text += QLatin1Char('\t');
            else walk(c);
        }
    };
    walk(node);
    return text;
}

// Output of a tool run; a failed run fails the test.
inline QByteArray run_program(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The pictures of a PDF file as poppler extracts them, in page order.
inline std::vector<QImage> pdf_images(const QString& pdf_path) {
    QTemporaryDir dir;
    run_program(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf_path, dir.filePath(QStringLiteral("img"))});
    std::vector<QImage> images;
    const QStringList names = QDir(dir.path()).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names) images.emplace_back(dir.filePath(name));
    return images;
}

// The number of pages pdfinfo reports.
inline int pdf_page_count(const QString& pdf_path) {
    const QString info = QString::fromUtf8(run_program(QStringLiteral("pdfinfo"), {pdf_path}));
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

}  // namespace varnolek::testing
