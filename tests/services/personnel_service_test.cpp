// The personnel register: normalisation, duplicates, order, search, (de)activation and photos.
#include "tests/services/service_fixture.h"
#include "varnolek/services/personnel_service.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace varnolek::services::testing {
namespace {

// Drives PersonnelService against a test database and checks both what it returns and what it
// leaves behind in rows, audit entries and picture files. Tests seed rows through `database`, run
// the service inside `work`, which commits when its block returns, and then read the outcome back
// in a separate unit of work. Expected refusals go through `refusal_of`, which rolls the unit
// back, so a count or a reload after it shows that nothing stayed. The photo tests derive from
// this fixture and add a seeded person, a folder for source pictures outside the data folder, and
// the path of the photos folder that copies go to.
class PersonnelServiceTest : public ServiceTest {
protected:
    // Keeps the order of the list, so one comparison checks who was found and in which order.
    std::vector<QString> sicils(const std::vector<Personnel>& people) {
        std::vector<QString> out;
        for (const auto& p : people) out.push_back(p.sicil_no);
        return out;
    }

    // Fetches the row in a unit of work of its own, so a check sees what was committed and not
    // what a caller's object still holds. The result of `get` is dereferenced unchecked: the id
    // must belong to an existing row.
    Personnel reload(std::int64_t id) {
        return work([&](db::Session& s) { return *s.get<Personnel>(id); });
    }

    // Replaces a file that already exists, since WriteOnly truncates it. A failed open ends only
    // this function: the test is marked as failed but its body goes on.
    static void write_file(const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A file that cannot be opened gives the same empty array as an empty one, so a comparison
    // with real content also fails when the file is missing.
    static QByteArray read_file(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(PersonnelServiceTest, CreateNormalisesAndRecordsTheArgumentsAsPassed) {
    const auto created = work([&](db::Session& s) {
        // Every text carries blanks, capitals or nothing at all, so that the checks below can tell
        // apart the treatment each field gets.
        return PersonnelService(s, admin).create({.sicil_no = QStringLiteral(" ab-ı1"),
                                                  .ad = QStringLiteral("  Ali "),
                                                  .soyad = QStringLiteral("Yılmaz\t"),
                                                  .rutbe = QStringLiteral("   "),
                                                  .birim = QString(),
                                                  .telefon = QStringLiteral(" 0555 "),
                                                  .email = QStringLiteral(" Ali.Yilmaz@Ornek.COM "),
                                                  .photo_path = QStringLiteral(" C:/foto.png ")});
    });
    const auto p = reload(created.id);
    EXPECT_EQ(p.sicil_no, QStringLiteral(" AB-I1"));  // upper-cased, not trimmed; ı becomes I
    EXPECT_EQ(p.ad, QStringLiteral("Ali"));
    EXPECT_EQ(p.soyad, QStringLiteral("Yılmaz"));
    // An optional equals a text only when it holds a value, so this check would fail if blanks
    // were stored as no value. Together with the next line it pins the difference: "   " is
    // trimmed to an empty text, while a text that is empty from the start becomes no value.
    EXPECT_EQ(p.rutbe, QString());  // blanks only: the empty text
    EXPECT_FALSE(p.birim);          // empty: no value
    EXPECT_EQ(p.telefon, QStringLiteral("0555"));
    EXPECT_EQ(p.email, QStringLiteral("ali.yilmaz@ornek.com"));
    // A path is kept letter for letter, outer blanks included, unlike the names and the phone
    // number.
    EXPECT_EQ(p.photo_path, QStringLiteral(" C:/foto.png "));
    EXPECT_EQ(db::json_dumps(*p.dynamic_fields), "{}");
    EXPECT_TRUE(p.is_active);

    // The log is read in id order, so the last entry is the newest.
    const auto entry = audit().back();
    EXPECT_EQ(entry.action, QStringLiteral("CREATE"));
    EXPECT_EQ(entry.table_name, QStringLiteral("personnel"));
    EXPECT_EQ(entry.record_id, created.id);
    // The entry keeps the arguments from before normalisation: " ab-ı1" here against " AB-I1" in
    // the row, and an empty birim where the row has no value. Phone, e-mail and photo path were
    // passed too but are not logged. The dumped texts are compared, so the order of the members
    // counts as well.
    EXPECT_EQ(db::json_dumps(*entry.new_value),
              db::json_dumps(Json{{"sicil_no", " ab-ı1"}, {"ad", "  Ali "}, {"soyad", "Yılmaz\t"}, {"rutbe", "   "}, {"birim", ""}}));
}

TEST_F(PersonnelServiceTest, DuplicateServiceNumberIsFoundUpperCasedAndQuotedAsPassed) {
    // Seeded as passive, to show that a deactivated person still occupies the service number.
    database.add_personnel(QStringLiteral("ABC1"), QStringLiteral("Ali"), QStringLiteral("Er"), std::nullopt, false);
    EXPECT_EQ(refusal_of([&](db::Session& s) {
                  PersonnelService(s, admin).create({.sicil_no = QStringLiteral("abc1"), .ad = QStringLiteral("X"),
                                                     .soyad = QStringLiteral("Y")});
              }),
              QStringLiteral("Bu sicil numarası zaten kayıtlı: abc1"));
    EXPECT_EQ(count("personnel"), 1);
    EXPECT_TRUE(audit().empty());
    work([&](db::Session& s) {
        PersonnelService service(s, admin);
        // The lookup does not change the case of its argument, whereas create upper-cases before
        // it compares. A caller must therefore pass the number as it is stored. Passive persons
        // are found here too.
        EXPECT_TRUE(service.get_by_sicil(QStringLiteral("ABC1")));
        EXPECT_FALSE(service.get_by_sicil(QStringLiteral("abc1")));
    });
}

TEST_F(PersonnelServiceTest, ListsOrderBySurnameThenFirstNameInCharacterCodeOrder) {
    database.add_personnel(QStringLiteral("1"), QStringLiteral("Ali"), QStringLiteral("Şahin"));
    database.add_personnel(QStringLiteral("2"), QStringLiteral("Veli"), QStringLiteral("acar"));
    database.add_personnel(QStringLiteral("3"), QStringLiteral("Can"), QStringLiteral("Zengin"));
    database.add_personnel(QStringLiteral("4"), QStringLiteral("Ece"), QStringLiteral("Çelik"));
    database.add_personnel(QStringLiteral("5"), QStringLiteral("Ada"), QStringLiteral("Acar"));
    database.add_personnel(QStringLiteral("6"), QStringLiteral("Ömer"), QStringLiteral("Acar"), std::nullopt, false);
    database.add_personnel(QStringLiteral("7"), QStringLiteral("Bora"), QStringLiteral("Acar"));
    work([&](db::Session& s) {
        PersonnelService service(s, admin);
        // Code order puts A (U+0041) before Z (U+005A), a (U+0061), Ç (U+00C7) and Ş (U+015E). So
        // both active Acar come first, Ada before Bora, then Zengin, acar, Çelik and Şahin. A
        // Turkish alphabetical sort would give another list.
        EXPECT_EQ(sicils(service.get_all()), (std::vector<QString>{"5", "7", "3", "2", "4", "1"}));
        // Ömer falls behind Bora because Ö (U+00D6) has a higher code than B.
        EXPECT_EQ(sicils(service.get_all(true)), (std::vector<QString>{"5", "7", "6", "3", "2", "4", "1"}));
        EXPECT_EQ(service.get_count(), 6);
        // The flag runs the other way than in get_all: there true adds the passive persons, here
        // false does.
        EXPECT_EQ(service.get_count(false), 7);
        const auto passive = service.get_by_sicil(QStringLiteral("6"));
        ASSERT_TRUE(passive);
        EXPECT_TRUE(service.get_by_id(passive->id));  // passive persons are still found by id
    });
}

TEST_F(PersonnelServiceTest, SearchOverTheFixedColumnsAndTheFullName) {
    auto add = [&](const char* sicil, const char* ad, const char* soyad, std::optional<QString> rutbe, bool active = true) {
        auto p = database.add_personnel(QString::fromUtf8(sicil), QString::fromUtf8(ad), QString::fromUtf8(soyad), rutbe, active);
        return p;
    };
    add("P-1234", "Ali", "Şahin", QStringLiteral("Yüzbaşı"));
    add("P-5123", "Ayşe", "Kaya", std::nullopt);
    auto birimli = add("P-9000", "Mehmet", "Demir", std::nullopt, false);
    // The unit is set on the row itself and its words occur in no other column, so the muhafız
    // cases below can match only through birim. The person is passive, which is why the same word
    // finds no one without the flag.
    database.session().get_session([&](db::Session& s) {
        birimli.birim = QStringLiteral("Muhafız Bölüğü");
        s.update(birimli);
    });

    struct Case {
        QString query;
        bool include_inactive;
        std::vector<QString> sicils;
    };
    // Results come in list order: Demir, Kaya, Şahin. An empty query matches everyone the flag
    // lets through. The wildcards % and _ keep their meaning inside a query: P_5 finds P-5123
    // because _ stands for the hyphen. "kaya ayşe" finds no one, since the full name is joined
    // with the first name in front.
    const std::vector<Case> cases{
        {QString(), false, {"P-5123", "P-1234"}},
        {QString(), true, {"P-9000", "P-5123", "P-1234"}},
        {QStringLiteral("a"), false, {"P-5123", "P-1234"}},  // small a finds capital A
        {QStringLiteral("şahin"), false, {"P-1234"}},          // ş finds Ş
        {QStringLiteral("Şah"), false, {"P-1234"}},
        {QStringLiteral("123"), false, {"P-5123", "P-1234"}},
        {QStringLiteral("yüzbaşı"), false, {"P-1234"}},
        {QStringLiteral("YÜZBAŞI"), false, {"P-1234"}},
        {QStringLiteral("ali şahin"), false, {"P-1234"}},  // the full name as one text
        {QStringLiteral("ayşe kaya"), false, {"P-5123"}},
        {QStringLiteral("kaya ayşe"), false, {}},
        {QStringLiteral("zbaş"), false, {"P-1234"}},
        {QStringLiteral("muhafız"), true, {"P-9000"}},
        {QStringLiteral("muhafız"), false, {}},
        {QStringLiteral("P_5"), false, {"P-5123"}},
        {QStringLiteral("%ş%"), false, {"P-5123", "P-1234"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(sicils(work([&](db::Session& s) { return PersonnelService(s, admin).search(c.query, c.include_inactive); })),
                  c.sicils);
    }
}

// Turkish letters in both cases, with "I" and "İ" folded to one letter, as the desk's person
// picker and the personnel page search.
TEST_F(PersonnelServiceTest, SearchFoldsTurkishLettersOnBothSides) {
    database.add_personnel(QStringLiteral("T-1"), QStringLiteral("İsmail"), QStringLiteral("Öztürk"), QStringLiteral("Yüzbaşı"));
    database.add_personnel(QStringLiteral("T-2"), QStringLiteral("Şule"), QStringLiteral("Işık"));
    database.add_personnel(QStringLiteral("T-3"), QStringLiteral("Ilgın"), QStringLiteral("Çağlar"));
    database.add_personnel(QStringLiteral("T-4"), QStringLiteral("Zeynep"), QStringLiteral("Kaya"));
    // Only the i letters are merged: ilgin finds Ilgın, but isik does not find Işık, because s and
    // ş stay different. "p ka" matches across the blank in Zeynep Kaya. "i%k" matches Işık within
    // the surname and İsmail Öztürk only across the joined name, as neither of its parts has both
    // letters; Işık comes first by surname.
    const struct {
        const char* query;
        std::vector<QString> sicils;
    } cases[] = {
        {"ismail", {"T-1"}},       {"İSMAİL", {"T-1"}},     {"ISMAIL", {"T-1"}},      {"İsmail", {"T-1"}},
        {"ısmaıl", {"T-1"}},       {"öztürk", {"T-1"}},     {"ÖZTÜRK", {"T-1"}},      {"şule", {"T-2"}},
        {"ŞULE", {"T-2"}},         {"IŞIK", {"T-2"}},       {"ışık", {"T-2"}},        {"isik", {}},
        {"ılgın", {"T-3"}},        {"ILGIN", {"T-3"}},      {"ilgin", {"T-3"}},       {"ÇAĞLAR", {"T-3"}},
        {"zeynep kaya", {"T-4"}},  {"ZEYNEP KAYA", {"T-4"}}, {"p ka", {"T-4"}},       {"ş_le", {"T-2"}},
        {"i%k", {"T-2", "T-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(sicils(work([&](db::Session& s) { return PersonnelService(s, admin).search(QString::fromUtf8(c.query)); })),
                  c.sicils);
    }
}

// A search text longer than a search field takes is cut to it, never an error of the database's
// pattern limit.
TEST_F(PersonnelServiceTest, AVeryLongSearchTextIsCutNotRefused) {
    database.add_personnel(QStringLiteral("T-1"), QStringLiteral("Zeynep"), QStringLiteral("Kaya"));
    const QString huge(32767, QLatin1Char('z'));
    // The text is still all z after the cut, and no column holds such a run, so the right answer
    // is an empty list and not an exception.
    EXPECT_TRUE(work([&](db::Session& s) { return PersonnelService(s, admin).search(huge); }).empty());
    // What is left of the percent signs still works as a pattern that fits any text, so the one
    // person is found.
    EXPECT_EQ(work([&](db::Session& s) { return PersonnelService(s, admin).search(QStringLiteral("%").repeated(40000)); }).size(),
              1u);
    EXPECT_EQ(services::search_text(huge).size(), services::MAX_SEARCH_LENGTH);
    // Counted in letters: a letter outside the basic plane stays whole at the cut.
    const QString wide = QString(99, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("bbb");
    // 99 letters and the emoji make 100, so the b's fall away. QString stores the emoji as two
    // units, which gives the result a size of 101; a cut by size would leave half of the pair
    // behind.
    EXPECT_EQ(services::search_text(wide), QString(99, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600"));
}

TEST_F(PersonnelServiceTest, DeactivationAndReactivationAreAuditedEveryTime) {
    auto p = database.add_personnel(QStringLiteral("S1"));
    work([&](db::Session& s) {
        PersonnelService service(s, admin);
        // The second call finds the person already passive and still writes an entry. The same
        // holds for activating twice, hence four entries for four calls.
        service.deactivate(p);
        service.deactivate(p);
        service.activate(p);
        service.activate(p);
    });
    EXPECT_TRUE(reload(p.id).is_active);
    const auto entries = audit();
    ASSERT_EQ(entries.size(), 4u);
    // Deactivation is logged as DELETE although the row stays and only its flag changes. A reader
    // of the log has to tell it from a real removal by the details text.
    EXPECT_EQ(entries[0].action, QStringLiteral("DELETE"));
    EXPECT_EQ(entries[1].details, QStringLiteral("Personnel deactivated: S1"));
    EXPECT_EQ(entries[2].action, QStringLiteral("UPDATE"));
    EXPECT_EQ(entries[3].details, QStringLiteral("Personnel reactivated: S1"));
    // These entries carry no value maps: the action and the details are the whole record of the
    // change.
    EXPECT_FALSE(entries[3].old_value);
    EXPECT_FALSE(entries[3].new_value);
}

class PersonnelPhotoTest : public PersonnelServiceTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because it creates the administrator in whose name
        // `save` acts.
        PersonnelServiceTest::SetUp();
        person = database.add_personnel(QStringLiteral("S-42"));
        // Only the path is worked out here; the folder is not created. One test relies on its
        // absence to show that refused saves write nothing, and a test that needs it beforehand
        // creates it itself.
        photos = QDir(database.data_dir().path()).filePath(QStringLiteral("photos"));
    }

    // The bytes of a small picture in `format` ("PNG", "JPEG", "GIF", "BMP"), in `colour`.
    static QByteArray picture(const char* format = "PNG", Qt::GlobalColor colour = Qt::darkCyan) {
        // The length is passed along because the bytes contain zeros, and a QByteArray made from
        // the bare literal would end at the first of them. The colour has no effect for this
        // format.
        if (QByteArray(format) == "GIF")  // Qt reads GIF but cannot write it: one pixel, written out
            return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                              ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                              43);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(image.save(&buffer, format)) << format;
        return bytes;
    }

    // Writes the picture outside the data folder, as a user's own file would be. The name and the
    // content are independent, so a test can give a file an extension that does not fit. A name
    // used twice overwrites the earlier file.
    QString source(const QString& name, const QByteArray& content = picture()) {
        const QString path = outside.filePath(name);
        write_file(path, content);
        return path;
    }

    // Commits before it returns, so the stored path can be reloaded at once. Without a `dir` the
    // service picks the folder itself, which the tests expect to be `photos`.
    QString save(const QString& source_path, std::optional<QString> dir = std::nullopt) {
        return work([&](db::Session& s) { return PersonnelService(s, admin).save_photo(person, source_path, dir); });
    }

    QTemporaryDir outside;
    Personnel person;
    QString photos;
};

// The copy is named after the service number and the format the content really has: a file's own
// extension stays only when it names that format.
TEST_F(PersonnelPhotoTest, CopyIsNamedAfterTheServiceNumberAndTheRealFormat) {
    struct Case {
        const char* source;
        const char* format;
        const char* stored;
    };
    // The extension is lower-cased and kept if it names the real format: a.PNG gives png, b.jpeg
    // stays jpeg. Otherwise the format's own extension is used: a PNG called kamera.jpg becomes
    // png, and a JPEG without an extension, or called e.png, becomes jpg. In .hidden the part
    // after the dot names no format, so the copy gets bmp.
    const std::vector<Case> cases{
        {"a.PNG", "PNG", "S-42.png"},        {"b.jpeg", "JPEG", "S-42.jpeg"}, {"c.gif", "GIF", "S-42.gif"},
        {"kamera.jpg", "PNG", "S-42.png"},   {"noext", "JPEG", "S-42.jpg"},  {".hidden", "BMP", "S-42.bmp"},
        {"d.", "JPEG", "S-42.jpg"},          {"e.png", "JPEG", "S-42.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QByteArray content = picture(c.format);
        const QString src = source(QString::fromLatin1(c.source), content);
        const QString stored = save(src);
        EXPECT_EQ(stored, QDir(photos).filePath(QString::fromLatin1(c.stored)));
        // The bytes are copied as they are and not encoded anew.
        EXPECT_EQ(read_file(stored), content);
        EXPECT_TRUE(QFileInfo::exists(src));
        EXPECT_EQ(reload(person.id).photo_path, stored);
    }
    // A copy of the same name was replaced each time; copies under other extensions stayed.
    EXPECT_EQ(QDir(photos).entryList(QDir::Files),
              (QStringList{"S-42.bmp", "S-42.gif", "S-42.jpeg", "S-42.jpg", "S-42.png"}));
    // Three of the cases wrote this name. The comparison works because the picture is rebuilt with
    // the same size and colour.
    EXPECT_EQ(read_file(QDir(photos).filePath("S-42.jpg")), picture("JPEG"));
    // Saving a photo changes the person's row but leaves no audit entry, unlike create, update and
    // the change of the active flag.
    EXPECT_TRUE(audit().empty());
}

// A file that decodes as no picture is never stored: it would only show "Fotoğraf okunamadı" later.
TEST_F(PersonnelPhotoTest, AFileThatDecodesAsNoPictureIsRefusedAndChangesNothing) {
    // A good photo is stored first, so that each refusal below has a path and a file it could
    // damage.
    const QString earlier = save(source(QStringLiteral("onceki.png")));
    const QByteArray png = picture();
    // The truncated PNG is the telling case: 40 bytes hold the signature and the complete header,
    // so a check that only recognises the format would accept it. The last entry likewise has a
    // header with nothing but zeros behind it.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"bos.jpg", QByteArray()},
        {"notlar.png", QByteArray("not a picture at all")},
        {"yarim.png", png.left(40)},
        {"foto.webp", QByteArray("RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00", 20) + QByteArray(24, '\0')},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const QString src = source(QString::fromLatin1(name), content);
        EXPECT_EQ(refusal_of([&](db::Session& s) { PersonnelService(s, admin).save_photo(person, src); }),
                  QStringLiteral("Fotoğraf okunamadı: ") + QDir::toNativeSeparators(src) +
                      QStringLiteral("\nDosya boş, bozuk ya da desteklenmeyen bir biçimde."));
    }
    // Neither the path in the row nor the earlier file was touched, and no half-written copy is
    // left in the folder.
    EXPECT_EQ(reload(person.id).photo_path, earlier);
    EXPECT_EQ(QDir(photos).entryList(QDir::Files), QStringList{"S-42.png"});
}

TEST_F(PersonnelPhotoTest, UnsafeServiceNumbersAndForeignFoldersAreRefusedBeforeAnythingIsWritten) {
    const QString src = source(QStringLiteral("p.png"));
    // The number becomes a file name, so anything that could lead elsewhere is refused:
    // separators, a colon, and Windows device names in any case, even with an extension as in
    // Aux.1. A final dot or blank is refused too, because Windows drops it and the file would get
    // another name. An empty number would give no name at all.
    for (const char* sicil : {"../X", "A/B", "A\\B", "C:X", "CON", "nul", "Aux.1", "COM1", "lpt9", "X.", "X ", ""}) {
        SCOPED_TRACE(sicil);
        // The number is written to the row directly, which gets it there without the service's own
        // handling in create.
        database.session().get_session([&](db::Session& s) {
            person.sicil_no = QString::fromLatin1(sicil);
            s.update(person);
        });
        EXPECT_EQ(refusal_of([&](db::Session& s) { PersonnelService(s, admin).save_photo(person, src); }),
                  QStringLiteral("Bu sicil numarası fotoğraf dosyası adı olarak kullanılamaz: ") + QString::fromLatin1(sicil));
    }
    // A valid number is put back, so that the refusals below can come only from the folder.
    database.session().get_session([&](db::Session& s) {
        person.sicil_no = QStringLiteral("S-42");
        s.update(person);
    });
    const QString sentence = QStringLiteral("Fotoğraflar yalnızca veri klasörünün \"photos\" klasörüne kaydedilebilir.");
    // The last two share their beginning with the photos path but are not inside it:
    // "photos/../logs" leads out again, and "photosx" is a neighbour. A plain comparison of text
    // prefixes would let both through.
    for (const QString& dir : {outside.path(), database.data_dir().path(), photos + QStringLiteral("/../logs"),
                               photos + QStringLiteral("x")}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_EQ(refusal_of([&](db::Session& s) { PersonnelService(s, admin).save_photo(person, src, dir); }), sentence);
    }
    // Refused saves must not even create the folder. This has to be checked before the permitted
    // save below, which does create it.
    EXPECT_FALSE(QFileInfo::exists(photos));
    EXPECT_FALSE(reload(person.id).photo_path);
    // A folder below the photos folder is allowed.
    EXPECT_EQ(save(src, photos + QStringLiteral("/arsiv")), QDir(photos + QStringLiteral("/arsiv")).filePath("S-42.png"));
}

TEST_F(PersonnelPhotoTest, CopyOntoItselfOrFromAMissingFileChangesNothing) {
    const QByteArray first = picture("PNG", Qt::red);
    const QString stored = save(source(QStringLiteral("p.png"), first));
    // The source is the very file the copy would replace. Clearing the target first would destroy
    // the only picture, so the bytes are compared afterwards.
    EXPECT_EQ(refusal_of([&](db::Session& s) { PersonnelService(s, admin).save_photo(person, stored); }),
              QStringLiteral("Fotoğraf kendi üzerine kopyalanamaz: ") + stored);
    EXPECT_EQ(read_file(stored), first);
    const QString missing = outside.filePath(QStringLiteral("yok.png"));
    EXPECT_EQ(refusal_of([&](db::Session& s) { PersonnelService(s, admin).save_photo(person, missing); }),
              QStringLiteral("Fotoğraf dosyası bulunamadı: ") + missing);
    EXPECT_EQ(reload(person.id).photo_path, stored);
}

// A picture from a CD or a file marked read-only: the copy is the program's own and stays writable,
// so that the next photo replaces it and a deletion removes it. (Run as root, copying the source's
// permissions would also give a writable copy: root's own write right is among them.)
TEST_F(PersonnelPhotoTest, APhotoFromAReadOnlyFileIsSavedWritableWithTheSourcesTimes) {
    const QString first = source(QStringLiteral("cd.jpg"), picture("JPEG", Qt::red));
    // A time far in the past cannot match the copy's by chance, as the moment of copying would.
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1'500'000'000);
    {
        // ReadWrite opens the file without emptying it, and setFileTime needs it open. The time is
        // set before the permissions, because a read-only file could no longer be opened this way;
        // the block closes the file in between.
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    const QFileDevice::Permissions read_only = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(first, read_only));

    const QString stored = save(first);
    EXPECT_TRUE(QFile::permissions(stored) & QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(stored).lastModified(), taken);
    EXPECT_FALSE(QFile::permissions(first) & QFileDevice::WriteOwner);  // the source is left as it was

    // Another colour gives other bytes, so the check can tell the new photo from the old one under
    // the same name.
    const QByteArray second_picture = picture("JPEG", Qt::blue);
    const QString second = source(QStringLiteral("cd2.jpg"), second_picture);
    ASSERT_TRUE(QFile::setPermissions(second, read_only));
    // Both sources are JPEGs called .jpg, so the second copy goes to S-42.jpg again and must
    // replace the first.
    EXPECT_EQ(save(second), stored);
    EXPECT_EQ(read_file(stored), second_picture);
    EXPECT_TRUE(QFile::permissions(stored) & QFileDevice::WriteOwner);

    work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); });
    EXPECT_FALSE(QFileInfo::exists(stored));
}

TEST_F(PersonnelPhotoTest, DeletingRemovesOnlyCopiesInsideThePhotosFolder) {
    const QString stored = save(source(QStringLiteral("p.png")));
    work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); });
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_FALSE(reload(person.id).photo_path);

    // A picture the user picked elsewhere is only forgotten.
    const QString picked = source(QStringLiteral("secilen.jpg"));
    // The path is set on the row directly, since save_photo would make a copy and store the path
    // of that instead.
    database.session().get_session([&](db::Session& s) {
        person.photo_path = picked;
        s.update(person);
    });
    work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); });
    EXPECT_TRUE(QFileInfo::exists(picked));
    EXPECT_FALSE(reload(person.id).photo_path);

    // A path whose file is gone is cleared without error; no path leaves the person unchanged.
    database.session().get_session([&](db::Session& s) {
        person.photo_path = QDir(photos).filePath(QStringLiteral("gone.jpg"));
        s.update(person);
    });
    EXPECT_NO_THROW(work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); }));
    EXPECT_FALSE(reload(person.id).photo_path);
    EXPECT_NO_THROW(work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); }));
}

// A database restored or moved from another data folder keeps that folder's photo paths: the
// photo is found in this data folder's "photos" folder under the same name.
TEST_F(PersonnelPhotoTest, AStoredPathIsResolvedInThisDataFolder) {
    QTemporaryDir elsewhere;  // another data folder, with its own database and photos
    const QString other_photos = QDir(elsewhere.path()).filePath(QStringLiteral("photos"));
    QDir().mkpath(other_photos);
    write_file(QDir(elsewhere.path()).filePath(QStringLiteral("varnolek.db")), "");
    // No save runs before this, so the folder has to be made by hand.
    QDir().mkpath(photos);
    const QString here = QDir(photos).filePath(QStringLiteral("S-42.jpg"));
    write_file(here, picture("JPEG"));
    const QString there = QDir(other_photos).filePath(QStringLiteral("S-42.jpg"));
    write_file(there, picture("JPEG", Qt::red));
    // It has the same file name as `here` but lies in a folder not called photos. Its path must
    // come back unchanged even though this data folder has a photo of that name.
    const QString picked = source(QStringLiteral("S-42.jpg"));  // the user's own folder, not a data folder

    struct Case {
        const char* what;
        QString stored, found;
    };
    // The copy in this data folder wins even while the other folder's file still exists, as in the
    // first case. If there is no file of that name here, as with S-7.jpg, the stored path is
    // returned as it is, and an empty path stays empty.
    const std::vector<Case> cases{
        {"another data folder's photo", there, here},
        {"a data folder that is gone", QStringLiteral("/gone/VARNOLEK/photos/S-42.jpg"), here},
        {"a Windows path from another PC", QStringLiteral("C:/ProgramData/VARNOLEK/photos/S-42.jpg"), here},
        {"this data folder's own", here, here},
        {"a picture picked elsewhere", picked, picked},
        {"gone, and none here either", QStringLiteral("/gone/photos/S-7.jpg"), QStringLiteral("/gone/photos/S-7.jpg")},
        {"no path", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolve_photo_path(c.stored), c.found);
    }

    // Removing the photo of a person whose path points elsewhere removes this data folder's copy,
    // never the other folder's.
    database.session().get_session([&](db::Session& s) {
        // The stored path names a file that exists, so deleting by the path as stored would remove
        // the other folder's photo.
        person.photo_path = there;
        s.update(person);
    });
    work([&](db::Session& s) { PersonnelService(s, admin).delete_photo(person); });
    EXPECT_FALSE(QFileInfo::exists(here));
    EXPECT_TRUE(QFileInfo::exists(there));
}

}  // namespace
}  // namespace varnolek::services::testing
