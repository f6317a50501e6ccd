// Texts nobody sees: the direction controls that would make the list, the receipt, the label and the
// report disagree are never stored, and a required text that shows nothing is refused by the
// services with the dialogs' own sentences.
#include "tests/services/service_fixture.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"

namespace varnolek::services::testing {
namespace {

// Right-to-left override, left-to-right isolate and pop directional isolate.
const QString RLO = QString(QChar(0x202E));
const QString LRI = QString(QChar(0x2066));
const QString PDI = QString(QChar(0x2069));

class HiddenCharactersTest : public ServiceTest {
protected:
    // The lambda returns by value, so the caller holds a copy that a later update does not
    // refresh; it has to be read again. The result of get is dereferenced unchecked, so the id
    // must belong to a stored person.
    Personnel person(std::int64_t id) {
        return work([&](db::Session& s) { return *s.get<Personnel>(id); });
    }
    Equipment item(std::int64_t id) {
        return work([&](db::Session& s) { return *s.get<Equipment>(id); });
    }
};

// Writes are checked in three rounds: create, an update with new values, and an update whose value
// equals the stored one once cleaned. Controls stand before, inside and after the text, so
// cleaning just the ends would fail.
TEST_F(HiddenCharactersTest, DirectionControlsAreNeverStoredAtCreateOrUpdate) {
    const Personnel created = work([&](db::Session& s) {
        // The letters stay in the order typed: RLO before NALSRA makes a screen show ARSLAN, and
        // the stored surname is NALSRA, without the control and not turned round. The control
        // inside the rank splits Yüz from başı, and taking it out must join them to Yüzbaşı.
        return PersonnelService(s, admin).create({.sicil_no = QStringLiteral("S-1"),
                                                  .ad = LRI + QStringLiteral("Ali") + PDI,
                                                  .soyad = RLO + QStringLiteral("NALSRA"),
                                                  .rutbe = QStringLiteral("Yüz") + RLO + QStringLiteral("başı"),
                                                  .birim = RLO + QStringLiteral(" 1. Bölük ")});
    });
    Personnel stored = person(created.id);
    EXPECT_EQ(stored.ad, QStringLiteral("Ali"));
    EXPECT_EQ(stored.soyad, QStringLiteral("NALSRA"));
    EXPECT_EQ(stored.rutbe, QStringLiteral("Yüzbaşı"));
    // RLO stands before the leading blank, so trimming first would find no blank at the start and
    // leave " 1. Bölük" behind once the control was dropped. The audit text below still has both
    // blanks, so it is cleaned of controls but not trimmed.
    EXPECT_EQ(stored.birim, QStringLiteral("1. Bölük"));  // trimmed after the control went
    // The audit entry keeps what was typed, but not what nobody can see.
    EXPECT_EQ(db::json_dumps(*audit().back().new_value),
              R"({"sicil_no": "S-1", "ad": "Ali", "soyad": "NALSRA", "rutbe": "Y\u00fczba\u015f\u0131", "birim": " 1. B\u00f6l\u00fck "})");

    const Equipment made = work([&](db::Session& s) {
        // RLO before 123-NS would show SN-321 on a screen, while marka has an isolate opened in
        // mid-word, which must close up to Beretta.
        return EquipmentService(s, admin).create({.barcode = QStringLiteral("TAB-1"),
                                                  .category_id = category.id,
                                                  .seri_no = RLO + QStringLiteral("123-NS"),
                                                  .marka = QStringLiteral("Bere") + LRI + QStringLiteral("tta") + PDI,
                                                  .model = RLO + QStringLiteral("M9"),
                                                  .konum = LRI + QStringLiteral("Depo A")});
    });
    Equipment stored_item = item(made.id);
    EXPECT_EQ(stored_item.seri_no, QStringLiteral("123-NS"));
    EXPECT_EQ(stored_item.marka, QStringLiteral("Beretta"));
    EXPECT_EQ(stored_item.model, QStringLiteral("M9"));
    EXPECT_EQ(stored_item.konum, QStringLiteral("Depo A"));

    work([&](db::Session& s) {
        auto p = *s.get<Personnel>(created.id);
        PersonnelService(s, admin)
            .update(p, FieldValues().set("ad", RLO + QStringLiteral("ILAV")).set("soyad", QStringLiteral("Kaya") + LRI));
        auto e = *s.get<Equipment>(made.id);
        EquipmentService(s, admin)
            .update(e, FieldValues()
                           .set("seri_no", LRI + QStringLiteral("SN-9") + PDI)
                           .set("marka", RLO + QStringLiteral("Glock")));
    });
    stored = person(created.id);
    EXPECT_EQ(stored.ad, QStringLiteral("ILAV"));
    EXPECT_EQ(stored.soyad, QStringLiteral("Kaya"));
    stored_item = item(made.id);
    EXPECT_EQ(stored_item.seri_no, QStringLiteral("SN-9"));
    EXPECT_EQ(stored_item.marka, QStringLiteral("Glock"));
    // An update that only adds invisible characters changes nothing and is not audited.
    const std::size_t entries = audit().size();
    // Glo, RLO and ck clean to Glock, which marka already holds. The comparison with the stored
    // value therefore has to use the cleaned text: comparing the typed one would see a change and
    // write an entry.
    work([&](db::Session& s) {
        auto e = *s.get<Equipment>(made.id);
        EquipmentService(s, admin).update(e, FieldValues().set("marka", QStringLiteral("Glo") + RLO + QStringLiteral("ck")));
    });
    EXPECT_EQ(audit().size(), entries);
}

// Multi-line texts keep their lines; accessories, notes and descriptions lose the controls too.
TEST_F(HiddenCharactersTest, MultiLineTextsKeepTheirLineBreaks) {
    // A line break is itself a control character, so removing that whole class would glue the
    // description into "Çelik yelekBeden: L". The direction controls have to be picked out apart
    // from it.
    const auto made = work([&](db::Session& s) {
        return CategoryService(s, admin)
            .create(QStringLiteral("Yelek"), RLO + QStringLiteral("Çelik yelek\nBeden: L") + LRI);
    });
    const Equipment gun = database.add_item(QStringLiteral("TAB-2"), category.id);
    const Personnel holder = database.add_personnel(QStringLiteral("S-2"));
    const auto accessory = work([&](db::Session& s) {
        // Here the control follows the line break, and in the checkout note below it comes right
        // before one, so both sides of a break are tried.
        return AccessoryService(s, admin).add(gun.id, RLO + QStringLiteral("Şarjör"), LRI + QStringLiteral("ŞR-1"),
                                              QStringLiteral("satır bir\n") + RLO + QStringLiteral("satır iki"));
    });
    const auto issued = work([&](db::Session& s) {
        return TransactionService(s, admin).checkout(gun.id, holder.id, QStringLiteral("not") + RLO + QStringLiteral("\nikinci"));
    });
    work([&](db::Session& s) {
        EXPECT_EQ(s.get<EquipmentCategory>(made.id)->description, QStringLiteral("Çelik yelek\nBeden: L"));
        const auto stored = *s.get<EquipmentAccessory>(accessory.id);
        EXPECT_EQ(stored.name, QStringLiteral("Şarjör"));
        EXPECT_EQ(stored.serial_no, QStringLiteral("ŞR-1"));
        EXPECT_EQ(stored.notes, QStringLiteral("satır bir\nsatır iki"));
        EXPECT_EQ(s.get<Transaction>(issued.transaction.id)->note, QStringLiteral("not\nikinci"));
    });
}

// One refusal to try. name becomes the end of the test's name, so it must be unique and keep to
// letters, digits and underscores; sentence is the exact refusal expected, as UTF-8 bytes.
struct BlankCase {
    const char* name;
    // GoogleTest builds the cases before a fixture object exists, so the lambdas cannot capture
    // admin or category and get the user and the category id as arguments.
    std::function<void(db::Session&, const User&, std::int64_t category_id)> call;
    const char* sentence;
};
// GoogleTest finds this through the type's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class BlankTextTest : public ServiceTest, public ::testing::WithParamInterface<BlankCase> {};

// Invisible characters alone, or with blanks, are no name: refused with the dialog's sentence,
// nothing stored, nothing audited.
TEST_P(BlankTextTest, IsRefusedWithTheDialogsSentence) {
    const BlankCase& c = GetParam();
    // The cases that change a person or add an accessory look these two up by S-9 and TAB-9 and
    // dereference the result, so both must be stored before the call.
    database.add_personnel(QStringLiteral("S-9"));
    database.add_item(QStringLiteral("TAB-9"), category.id);
    const auto before = audit().size();
    const auto counts = [&] {
        return std::vector<std::int64_t>{count("equipment_categories"), count("personnel"), count("equipment_accessories")};
    };
    const auto counted = counts();
    // Counts miss a wrong rename, which leaves the number of rows as it was, so the texts
    // themselves are compared too.
    const auto categories = database.raw_text("SELECT group_concat(name, '|') FROM equipment_categories");
    const auto people = database.raw_text("SELECT group_concat(sicil_no || ad || soyad, '|') FROM personnel");
    // An accepted call would give no refusal text, so comparing the full sentence fails both for a
    // missing refusal and for one about another field.
    EXPECT_EQ(refusal_of([&](db::Session& s) { c.call(s, admin, category.id); }), QString::fromUtf8(c.sentence));
    EXPECT_EQ(counts(), counted);
    EXPECT_EQ(database.raw_text("SELECT group_concat(name, '|') FROM equipment_categories"), categories);
    EXPECT_EQ(database.raw_text("SELECT group_concat(sicil_no || ad || soyad, '|') FROM personnel"), people);
    EXPECT_EQ(audit().size(), before);
}

// QString::trimmed() takes off white space, and these are format characters, so after trimming
// alone this text would still have length 2 and pass as a name.
const QString ZWSP_LRM = QString(QChar(0x200B)) + QChar(0x200E);
const QString WORD_JOINER = QString(QChar(0x2060));

Personnel first_person(db::Session& s) { return *s.first<Personnel>(QStringLiteral("WHERE sicil_no = 'S-9'")); }

INSTANTIATE_TEST_SUITE_P(
    Services, BlankTextTest,
    ::testing::Values(
        BlankCase{"category_invisible",
                  [](db::Session& s, const User& u, std::int64_t) { CategoryService(s, u).create(ZWSP_LRM); },
                  "Kategori adı zorunludur."},
        BlankCase{"category_blanks", [](db::Session& s, const User& u, std::int64_t) { CategoryService(s, u).create(QStringLiteral("  \t")); },
                  "Kategori adı zorunludur."},
        BlankCase{"category_renamed_invisible",
                  [](db::Session& s, const User& u, std::int64_t id) {
                      auto c = *s.get<EquipmentCategory>(id);
                      CategoryService(s, u).update(c, FieldValues().set("name", QStringLiteral(" ") + WORD_JOINER));
                  },
                  "Kategori adı zorunludur."},
        BlankCase{"service_number_word_joiner",
                  [](db::Session& s, const User& u, std::int64_t) {
                      // The other required names are filled in, so the refusal can only be about
                      // the service number.
                      PersonnelService(s, u).create(
                          {.sicil_no = WORD_JOINER, .ad = QStringLiteral("Ali"), .soyad = QStringLiteral("Kaya")});
                  },
                  "Sicil no zorunludur."},
        BlankCase{"first_name_invisible",
                  [](db::Session& s, const User& u, std::int64_t) {
                      // S-10 differs from the stored S-9, so a duplicate number cannot cause the
                      // refusal.
                      PersonnelService(s, u).create({.sicil_no = QStringLiteral("S-10"), .ad = ZWSP_LRM, .soyad = QStringLiteral("Kaya")});
                  },
                  "Ad zorunludur."},
        BlankCase{"surname_control_only",
                  [](db::Session& s, const User& u, std::int64_t) {
                      PersonnelService(s, u).create({.sicil_no = QStringLiteral("S-10"), .ad = QStringLiteral("Ali"), .soyad = RLO});
                  },
                  "Soyad zorunludur."},
        BlankCase{"service_number_changed_to_invisible",
                  [](db::Session& s, const User& u, std::int64_t) {
                      auto p = first_person(s);
                      // Update must refuse as create does: an emptied service number would
                      // otherwise replace S-9.
                      PersonnelService(s, u).update(p, FieldValues().set("sicil_no", WORD_JOINER));
                  },
                  "Sicil no zorunludur."},
        BlankCase{"surname_changed_to_invisible",
                  [](db::Session& s, const User& u, std::int64_t) {
                      auto p = first_person(s);
                      PersonnelService(s, u).update(p, FieldValues().set("soyad", ZWSP_LRM));
                  },
                  "Soyad zorunludur."},
        BlankCase{"accessory_invisible",
                  [](db::Session& s, const User& u, std::int64_t) {
                      const auto e = *s.first<Equipment>(QStringLiteral("WHERE barcode = 'TAB-9'"));
                      AccessoryService(s, u).add(e.id, ZWSP_LRM);
                  },
                  "Aksesuar adı zorunludur."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnolek::services::testing
