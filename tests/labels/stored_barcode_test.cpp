// A barcode is stored only when its label can carry it: every barcode the equipment service takes
// prints as Code 128 and scans back as stored; everything else is refused with its reason.
#include "varnolek/services/barcode_service.h"
#include "varnolek/services/equipment_service.h"

#include "tests/labels/decode.h"
#include "tests/support/db_builder.h"

#include <gtest/gtest.h>

namespace varnolek::services {
namespace {

using varnolek::testing::decode;
using varnolek::testing::png_image;

// One row of the table below. Either `stored` or `refusal` is filled: an empty `refusal` says the
// barcode is taken, and then `stored` holds its normalized form.
struct TypedBarcode {
    const char* name;
    QString typed;
    QString stored;   // when taken
    QString refusal;  // when refused
};
// GoogleTest finds this by argument-dependent lookup and names the case in its messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const TypedBarcode& c, std::ostream* os) { *os << c.name; }

class StoredBarcodeTest : public varnolek::testing::DatabaseTest, public ::testing::WithParamInterface<TypedBarcode> {};

TEST_P(StoredBarcodeTest, ATakenBarcodePrintsAndScansBackAndAnyOtherIsRefusedWithItsReason) {
    const TypedBarcode& c = GetParam();
    const auto category = database.add_category(QStringLiteral("Tabanca"));
    // Stays empty when create raises nothing, so the one comparison below covers taken and refused
    // barcodes alike.
    QString refusal;
    try {
        database.session().get_session(
            [&](db::Session& s) { EquipmentService(s).create({.barcode = c.typed, .category_id = category.id}); });
    } catch (const Refusal& r) {
        refusal = r.message();
    }
    EXPECT_EQ(refusal, c.refusal);
    // What the dialog checks before it saves says the same.
    EXPECT_EQ(barcode_problem(normalize_barcode(c.typed)).value_or(QString()), c.refusal);
    // Read straight from the table, past the service, so that a refused barcode is also shown to
    // have left no row.
    const auto stored = database.raw_text("SELECT barcode FROM equipment");
    if (!c.refusal.isEmpty()) {
        EXPECT_FALSE(stored);
        return;
    }
    // Must stop the test here, because the lines below dereference the value.
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, c.stored);
    const BarcodeService barcodes;
    // Compared with the stored text, not the typed one: " silah-i1 " has to scan back as SILAH-I1.
    EXPECT_EQ(decode(png_image(barcodes.generate_code128(*stored).png), ZXing::BarcodeFormat::Code128), *stored);
}

// %1 takes the offending character, in quotes when it can be shown ("Ş") and as its code when it
// cannot (U+0001).
const QString NOT_PRINTABLE =
    QStringLiteral("Barkod yalnızca İngilizce harf, rakam ve basılabilir işaretler içerebilir; %1 kullanılamaz.");

// The length cases sit on both sides of the limit: "A1" forty times is 80 characters and is taken,
// one Z more makes 81 and is refused. "KAŞ 1/2" breaks two rules and expects the letter's message,
// not the blank's. A typed small i must become the plain capital I, since the dotted İ is itself
// refused.
INSTANTIATE_TEST_SUITE_P(
    Barcodes, StoredBarcodeTest,
    ::testing::Values(
        TypedBarcode{"Plain", QStringLiteral("VRN2512181"), QStringLiteral("VRN2512181"), {}},
        TypedBarcode{"SmallLettersAndBlanksAround", QStringLiteral(" silah-i1 "), QStringLiteral("SILAH-I1"), {}},
        TypedBarcode{"EveryPrintableSign", QStringLiteral(R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)"),
                     QStringLiteral(R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)"), {}},
        TypedBarcode{"EightyCharacters", QStringLiteral("A1").repeated(40), QStringLiteral("A1").repeated(40), {}},
        TypedBarcode{"InvisibleCharactersDropped", QStringLiteral("TAB\u200B-0\u200F1"), QStringLiteral("TAB-01"), {}},
        TypedBarcode{"TurkishCapitalI", QStringLiteral("SİLAH-İ1"), {}, NOT_PRINTABLE.arg(QStringLiteral("\"İ\""))},
        TypedBarcode{"TurkishLetterAndBlank", QStringLiteral("KAŞ 1/2"), {}, NOT_PRINTABLE.arg(QStringLiteral("\"Ş\""))},
        TypedBarcode{"BlankInside", QStringLiteral("KAS 1/2"), {}, QStringLiteral("Barkod boşluk içeremez.")},
        TypedBarcode{"TabInside", QStringLiteral("AB\tC"), {}, QStringLiteral("Barkod boşluk içeremez.")},
        TypedBarcode{"ControlCharacter", QStringLiteral("AB\u0001C"), {}, NOT_PRINTABLE.arg(QStringLiteral("U+0001"))},
        TypedBarcode{"EightyOneCharacters", QStringLiteral("A1").repeated(40) + QLatin1Char('Z'), {},
                     QStringLiteral("Barkod en fazla 80 karakter olabilir; girilen barkod 81 karakter.")},
        TypedBarcode{"OnlyInvisible", QStringLiteral(" \u200B\u2060 "), {}, QStringLiteral("Barkod zorunludur.")}),
    [](const ::testing::TestParamInfo<TypedBarcode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnolek::services
