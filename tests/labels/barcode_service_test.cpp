/*
 * Checks the barcode service by its results: pictures are decoded again and measured pixel by
 * pixel, files are looked up on disk, and refusals are compared with the log. The tests climb from
 * single Code 128 and QR pictures through saving and barcode numbers to labels and sheets of
 * labels. Each level wraps the one below, so a failure gains one message prefix and one log entry
 * on its way up. Cases that need a date put a fixed clock in place first, and those that need
 * known digits pass a seeded generator.
 */
#include "varnolek/services/barcode_service.h"

#include "tests/labels/decode.h"
#include "tests/labels/refusal_of.h"
#include "tests/support/log_capture.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/printers.h"
#include "tests/support/small_disk.h"
#include "varnolek/services/refusal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using varnolek::services::BarcodeService;
using varnolek::services::BatchLabelItem;
using varnolek::services::Refusal;
using varnolek::testing::LogCapture;
using varnolek::utils::LogLevel;
using varnolek::testing::decode;
using varnolek::testing::refusal_of;
using varnolek::testing::png_header;
using varnolek::testing::png_image;
using ZXing::BarcodeFormat;

namespace {

// The 33 printable ASCII characters that are neither letter nor digit, blank included. In a raw
// literal the quote and the backslash stand for themselves; only a closing parenthesis directly
// followed by a quote would end it early.
const QString PUNCTUATION = QStringLiteral(R"( !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)");

// Repeats the unit once more than the division asks for and cuts the surplus: "Ab1-" for 81 gives
// 21 repeats, 84 characters, cut to 81. The length counts UTF-16 units and not bytes, and the unit
// must not be empty, as its size is the divisor.
QString repeated(const QString& unit, int length) { return unit.repeated(length / unit.size() + 1).left(length); }

// The comparison includes alpha, because qRgb yields opaque colours: a transparent black pixel
// fails as a grey one does.
bool is_black_or_white(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255)) return false;
        }
    return true;
}

}  // namespace

// Each value is drawn, checked for its PNG properties and decoded again, so a value belongs in
// this list only if Code 128 can carry it.
class Code128Decodes : public ::testing::TestWithParam<QString> {};

TEST_P(Code128Decodes, ThePictureReadsBackAsItsText) {
    const BarcodeService service;
    const QByteArray png = service.generate_code128(GetParam()).png;
    const auto header = png_header(png);
    EXPECT_EQ(header.color_type, 2);  // RGB without alpha
    EXPECT_EQ(header.bit_depth, 8);
    ASSERT_TRUE(header.dpi);
    // PNG keeps the density in whole pixels per metre, so 300 dpi becomes 11811, which is 299.9994
    // dpi on the way back; an exact comparison would fail.
    EXPECT_NEAR(*header.dpi, 300, 0.01);
    EXPECT_EQ(decode(png_image(png), BarcodeFormat::Code128), GetParam());
}

// The values reach for the symbology's different code sets: digits that can be packed in pairs,
// capitals with control characters, and lower-case letters. The last two are 80 characters long,
// the greatest length accepted; 81 is among the refusals further down.
INSTANTIATE_TEST_SUITE_P(Values, Code128Decodes,
                         ::testing::Values(QStringLiteral("7"), QStringLiteral("0123456789"), QStringLiteral("A\tB\x01-c"),
                                           QStringLiteral("VRN2512181"), QStringLiteral("AbCdEf-gHiJ ky"),
                                           PUNCTUATION, repeated(QStringLiteral("Ab1-"), 80),
                                           repeated(QStringLiteral("12"), 80)));

TEST(Code128, TheTextLineIsDrawnOnlyWhenAskedForAndTheSizeFollowsTheData) {
    const BarcodeService service;
    const QImage with_text = service.code128_image(QStringLiteral("VRN2512181"));
    const QImage bars_only = service.code128_image(QStringLiteral("VRN2512181"), false);
    // The text line adds height but no width: the width comes from the bars alone.
    EXPECT_EQ(with_text.width(), bars_only.width());
    EXPECT_GT(with_text.height(), bars_only.height());
    // Below the bars only the text line has ink.
    auto ink_below_bars = [](const QImage& image) {
        // Starts five rows below the end of the bars, so that their own lower edge cannot be taken
        // for text.
        for (int y = varnolek::services::CODE128_MARGIN_PX + varnolek::services::CODE128_BAR_HEIGHT_PX + 5;
             y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(ink_below_bars(with_text));
    EXPECT_FALSE(ink_below_bars(bars_only));
    EXPECT_EQ(decode(bars_only, BarcodeFormat::Code128), QStringLiteral("VRN2512181"));
    // Width and height are accepted and do not size the picture.
    const QImage sized = png_image(service.generate_code128(QStringLiteral("VRN2512181"), {.width = 50, .height = 20}).png);
    EXPECT_EQ(sized.size(), with_text.size());
    // More data, wider picture; the quiet zones stay white.
    const QImage longer = service.code128_image(QStringLiteral("VRN2512181-EK-0001"));
    EXPECT_GT(longer.width(), with_text.width());
    // Looks at the first and the last column of the left quiet zone, over the full height. A text
    // line wider than the bars would show up here as well.
    for (int y = 0; y < longer.height(); ++y)
        for (int x : {0, varnolek::services::CODE128_QUIET_ZONE_PX - 1})
            EXPECT_EQ(longer.pixel(x, y), qRgb(255, 255, 255));
}

TEST(Code128, TextCode128CannotCarryIsRefusedWithTheCauseAttached) {
    const BarcodeService service;
    const QString cases[] = {
        QString(),                             // nothing to encode
        QStringLiteral("ŞİŞLİ-01"),            // Turkish letters
        QStringLiteral("A\u00F1B"),            // zxing would make this a function code
        QStringLiteral("é"),
        repeated(QStringLiteral("Ab1-"), 81),  // one past the longest
    };
    for (const QString& data : cases) {
        // A fresh capture for each value, so the log check sees exactly one error, the one this
        // value caused.
        LogCapture logs;
        try {
            service.generate_code128(data);
            // Reached only if nothing was thrown; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted: " << data.toStdString();
        } catch (const Refusal& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Barkod oluşturulamadı: "))) << e.message().toStdString();
            const QString cause = e.message().mid(QStringLiteral("Barkod oluşturulamadı: ").size());
            EXPECT_FALSE(cause.isEmpty());
            // The message and the log entry have different prefixes, one Turkish and one English,
            // but must end in the same cause.
            EXPECT_EQ(logs.messages(LogLevel::Error), QStringList{QStringLiteral("Barcode generation failed: ") + cause});
            // rethrow_if_nested does nothing when no exception is attached, so this also fails if
            // the Refusal was thrown without its original error.
            EXPECT_THROW(std::rethrow_if_nested(e), std::invalid_argument);
        }
        // The variant that returns an image refuses the same values. It is called after the log
        // has been compared, so that nothing it might log disturbs that check.
        EXPECT_THROW(service.code128_image(data), Refusal);
    }
    // The service stays usable.
    EXPECT_EQ(decode(service.code128_image(QStringLiteral("OK1")), BarcodeFormat::Code128), QStringLiteral("OK1"));
}

class QrDecodes : public ::testing::TestWithParam<QString> {};

TEST_P(QrDecodes, ThePictureIsOneBitAndReadsBackAsItsText) {
    const BarcodeService service;
    const QByteArray png = service.generate_qrcode(GetParam()).png;
    const auto header = png_header(png);
    // One bit per pixel leaves no room for grey. Width and height are 200 although no size was
    // asked for, which pins the default.
    EXPECT_EQ(header.bit_depth, 1);
    EXPECT_EQ(header.width, 200);
    EXPECT_EQ(header.height, 200);
    const QImage image = png_image(png);
    EXPECT_TRUE(is_black_or_white(image));
    EXPECT_EQ(decode(image, BarcodeFormat::QRCode), GetParam());
}

// Unlike Code 128, a QR code takes Turkish letters, and 81 characters are no limit. The last value
// has 120 characters but 180 bytes in UTF-8, since "Ğ" takes two.
INSTANTIATE_TEST_SUITE_P(Values, QrDecodes,
                         ::testing::Values(QStringLiteral("0123456789"), QStringLiteral("VRN2512181"),
                                           QStringLiteral("AbCdEf-gHiJ ky"), PUNCTUATION,
                                           QStringLiteral("Şişli Çağrı İĞÜÖ ığüö"),
                                           repeated(QStringLiteral("Ab1-"), 81),
                                           repeated(QStringLiteral("Ğ1"), 120)));

TEST(QrCode, TheDrawnSideIsKeptWhenAskedForAndScaledOtherwise) {
    const BarcodeService service;
    // Version 1 (21 modules) with a border of 2: 25 modules of 10 pixels.
    const QImage natural = service.qrcode_image(QStringLiteral("VRN2512181"), 250);
    ASSERT_EQ(natural.size(), QSize(250, 250));
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 250; ++x) {
            // Every module is a whole 10 × 10 block, and the border is white.
            ASSERT_EQ(natural.pixel(x, y), natural.pixel(x / 10 * 10, y / 10 * 10)) << x << "," << y;
            // Two modules of 10 pixels make a border of 20 on every side, so the code itself
            // covers 20 to 229.
            if (x < 20 || y < 20 || x >= 230 || y >= 230) {
                ASSERT_EQ(natural.pixel(x, y), qRgb(255, 255, 255));
            }
        }
    EXPECT_EQ(natural.pixel(20, 20), qRgb(0, 0, 0));  // the finder pattern's corner

    // Apart from 200, with 8 pixels to a module, these sizes do not divide by 25: 120 gives 4.8
    // and 256 gives 10.24. Scaling has to stay hard-edged all the same, as a smoothed edge would
    // bring in grey pixels and fail the check for black and white.
    for (const int size : {120, 200, 256, 777}) {
        const QImage scaled = service.qrcode_image(QStringLiteral("VRN2512181"), size);
        EXPECT_EQ(scaled.size(), QSize(size, size));
        EXPECT_TRUE(is_black_or_white(scaled));
        EXPECT_EQ(decode(scaled, BarcodeFormat::QRCode), QStringLiteral("VRN2512181")) << size;
    }
    // With a border of 4 the side is 21 + 8 = 29 modules, so 290 pixels again make 10 each and the
    // code begins at pixel 40.
    const QImage wide_border = service.qrcode_image(QStringLiteral("VRN"), 290, 4);
    EXPECT_EQ(wide_border.pixel(39, 39), qRgb(255, 255, 255));
    EXPECT_EQ(wide_border.pixel(40, 40), qRgb(0, 0, 0));
}

TEST(QrCode, TextTooLongOrAPictureWithoutPixelsIsRefused) {
    const BarcodeService service;
    // A border of -20 leaves 21 - 40 = -19 modules. The huge one gives 2 × 214748364 + 21 =
    // 429496749 modules, times 10 pixels 4294967490, which is 194 more than 2^32. The side
    // therefore has to be checked before it is squeezed into 32 bits, since afterwards it looks
    // like an ordinary size.
    const struct {
        QString data;
        int size;
        int border;
    } cases[] = {
        {repeated(QStringLiteral("ab"), 2332), 200, 2},  // one byte past version 40 at level M
        {QStringLiteral("VRN"), 0, 2},
        {QStringLiteral("VRN"), -5, 2},
        {QStringLiteral("VRN"), 200, -20},
        {QStringLiteral("VRN"), 200, 214748364},  // a border whose picture side would wrap round to 194 pixels
    };
    for (const auto& c : cases) {
        LogCapture logs;
        const QString message = refusal_of([&] { service.generate_qrcode(c.data, {.size = c.size, .border = c.border}); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("QR kod oluşturulamadı: "))) << message.toStdString();
        // The cause is cut out of the message and looked for behind the log's own prefix, so both
        // have to carry the same one, and no second error may be logged.
        EXPECT_EQ(logs.messages(LogLevel::Error),
                  QStringList{QStringLiteral("QR code generation failed: ") + message.mid(QStringLiteral("QR kod oluşturulamadı: ").size())});
    }
    // 2331 bytes still fit.
    EXPECT_EQ(service.qrcode_image(repeated(QStringLiteral("ab"), 2331), 800).width(), 800);
}

TEST(BarcodeOutput, PicturesAreSavedOnlyWithAFolderAndAFileName) {
    QTemporaryDir temp;
    // None of the three folders exists yet; the constructor has to make the whole chain.
    const QString folder = temp.filePath(QStringLiteral("a/b/barkodlar"));
    const BarcodeService with_folder(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    LogCapture logs;

    const auto saved = with_folder.generate_code128(QStringLiteral("VRN1"), {.filename = QStringLiteral("VRN1")});
    // Has to stop the test on failure, since the optional is dereferenced right below.
    ASSERT_TRUE(saved.path);
    EXPECT_EQ(*saved.path, QDir(folder).filePath(QStringLiteral("VRN1.png")));
    EXPECT_EQ(decode(QImage(*saved.path), BarcodeFormat::Code128), QStringLiteral("VRN1"));
    // The same name again replaces the file.
    with_folder.generate_code128(QStringLiteral("VRN2"), {.filename = QStringLiteral("VRN1")});
    EXPECT_EQ(decode(QImage(*saved.path), BarcodeFormat::Code128), QStringLiteral("VRN2"));

    const auto qr = with_folder.generate_qrcode(QStringLiteral("Şişli"), {.filename = QStringLiteral("kare")});
    ASSERT_TRUE(qr.path);
    EXPECT_EQ(decode(QImage(*qr.path), BarcodeFormat::QRCode), QStringLiteral("Şişli"));
    // Two entries name the same file because the second picture replaced the first. The comparison
    // is exact, so one more debug message from the service would fail here.
    EXPECT_EQ(logs.messages(LogLevel::Debug),
              (QStringList{QStringLiteral("Barcode saved: ") + *saved.path, QStringLiteral("Barcode saved: ") + *saved.path,
                           QStringLiteral("QR code saved: ") + *qr.path}));

    // No file name, or an empty one: bytes, nothing written.
    for (const auto& name : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto out = with_folder.generate_qrcode(QStringLiteral("X"), {.filename = name});
        EXPECT_FALSE(out.path);
        EXPECT_FALSE(out.png.isEmpty());
    }
    // Still VRN1.png and kare.png: neither the replaced picture nor the two calls without a usable
    // name added a file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);

    // A service without a folder writes nothing, even given a name.
    const BarcodeService without_folder;
    const auto bytes = without_folder.generate_code128(QStringLiteral("VRN3"), {.filename = QStringLiteral("VRN3")});
    EXPECT_FALSE(bytes.path);
    // A relative name would resolve against the working folder, so that is where a stray file
    // would turn up.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("VRN3.png"))));

    // An existing folder is used as it is.
    const BarcodeService again(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A picture the disk refuses is an error naming the cause; an older picture of the name stays.
class BarcodeOutputOnAFullDisk : public ::testing::TestWithParam<std::tuple<varnolek::testing::FullDisk, bool>> {};

// The flag in the parameter says whether a picture of that name exists beforehand; expect_kept
// then compares the state after the refusal with that start.
TEST_P(BarcodeOutputOnAFullDisk, IsRefusedAndKeepsTheOlderPicture) {
    const auto [way, existing] = GetParam();
    varnolek::testing::FullTarget target(way, QStringLiteral("VRN1.png"), existing);
    if (!target.usable()) GTEST_SKIP() << target.skip_reason();
    // The service gets the target's own folder and the bare name "VRN1", to which it adds ".png";
    // together they hit the very file that the target watches.
    const BarcodeService service(QFileInfo(target.path()).absolutePath());
    QString message;
    {
        // Held for this one call only: the block ends before the results are looked at, so the
        // checks run under normal conditions.
        const auto refusing = target.refuse();
        message = refusal_of([&] { service.generate_code128(QStringLiteral("VRN1"), {.filename = QStringLiteral("VRN1")}); });
    }
    // Two prefixes, since the failed write is passed on through the barcode's own error.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Barkod oluşturulamadı: Dosya yazılamadı: "))) << message.toStdString();
    EXPECT_TRUE(target.disk_full_named(message)) << message.toStdString();
    target.expect_kept();
}

// Two ways of running out of space, each with and without an older picture, make four cases.
INSTANTIATE_TEST_SUITE_P(Ways, BarcodeOutputOnAFullDisk,
                         ::testing::Combine(::testing::Values(varnolek::testing::FullDisk::SizeLimit,
                                                              varnolek::testing::FullDisk::SmallDisk),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return varnolek::testing::full_disk_case(std::get<0>(info.param), std::get<1>(info.param));
                         });

TEST(BarcodeOutput, AFileNameThatLeavesTheFolderOrNamesADeviceIsRefused) {
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("out"));
    const BarcodeService service(folder);
    // Separators of both kinds and a drive letter are refused whatever system the test runs on. So
    // are Windows' device names, regardless of case and even with an extension, as Windows takes
    // "Nul.eski" for the device too.
    for (const QString& name : {QStringLiteral("../kacak"), QStringLiteral("alt/dosya"), QStringLiteral("alt\\dosya"),
                               QStringLiteral("C:kok"), QStringLiteral(".."), QStringLiteral("CON"),
                               QStringLiteral("lpt1"), QStringLiteral("Nul.eski"), QStringLiteral("com9")}) {
        const QString message = refusal_of([&] { service.generate_code128(QStringLiteral("A1"), {.filename = name}); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Barkod oluşturulamadı: "))) << name.toStdString();
        const QString qr_message = refusal_of([&] { service.generate_qrcode(QStringLiteral("A1"), {.filename = name}); });
        EXPECT_TRUE(qr_message.startsWith(QStringLiteral("QR kod oluşturulamadı: "))) << name.toStdString();
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // "../kacak" would have landed here, one level above the service's folder.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
    // Names that merely look alike are fine.
    EXPECT_TRUE(service.generate_code128(QStringLiteral("A1"), {.filename = QStringLiteral("CONSOLE")}).path);
    EXPECT_TRUE(service.generate_code128(QStringLiteral("A1"), {.filename = QStringLiteral("COM10")}).path);
}

TEST(BarcodeOutput, AFolderThatCannotBeMadeFailsTheConstructor) {
    QTemporaryDir temp;
    // A plain file stands where a folder is needed. That stops the creation whatever rights the
    // test has, which a folder without write permission would not do for root.
    QFile blocker(temp.filePath(QStringLiteral("dosya")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The constructor lets the file system's own exception through; it is not turned into a
    // Refusal as the failures of the generate methods are.
    EXPECT_THROW(BarcodeService(temp.filePath(QStringLiteral("dosya/alt"))), std::filesystem::filesystem_error);
}

// Labels must not depend on the shortcut's "Start in" folder: an "arial.ttf" there is never taken.
TEST(LabelFont, LookedUpBesideTheProgramAndInTheSystemsFontsNeverInTheWorkingFolder) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString stray = QDir(elsewhere.path()).filePath(QStringLiteral("arial.ttf"));
    // A real font under the wanted name, so the stray file would be fully usable if the lookup
    // considered the working folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), stray));
    const QString saved = QDir::currentPath();
    // The working folder belongs to the whole process. It is restored right after the one call and
    // before any further assertion, because an ASSERT that returned early would leave the other
    // tests in a folder about to be deleted.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QStringList candidates = varnolek::services::label_font_candidates();
    QDir::setCurrent(saved);

    ASSERT_FALSE(candidates.isEmpty());
    // First in the list, so a font beside the program takes precedence over the system's.
    EXPECT_EQ(candidates.first(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("arial.ttf")));
    for (const QString& path : candidates)
        EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(stray).absolutePath()) << path.toStdString();
    const QStringList system_fonts = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    ASSERT_FALSE(system_fonts.isEmpty());
    EXPECT_TRUE(candidates.contains(QDir(system_fonts.first()).filePath(QStringLiteral("arial.ttf"))));
}

TEST(BarcodeNumber, PrefixDateAndRandomDigitsCutToTheLength) {
    // Gives the date part 250305. The time lies one second before midnight, where a shift to
    // another time zone would easily show as a different day.
    const varnolek::testing::FixedClock clock(varnolek::utils::LocalDateTime(2025, 3, 5, 23, 59, 59));
    // Prefix and date are joined, then either filled up with digits or cut. "VRN250305" has 9
    // characters, so a length of 12 leaves 3 digits, 9 leaves none and 6 cuts into the date. A
    // prefix longer than the length is cut itself.
    const struct {
        QString prefix;
        int length;
        QString head;  // everything but the random digits
        int random_digits;
    } cases[] = {
        {QStringLiteral("VRN"), 10, QStringLiteral("VRN250305"), 1},
        {QStringLiteral("VRN"), 12, QStringLiteral("VRN250305"), 3},
        {QStringLiteral("VRN"), 9, QStringLiteral("VRN250305"), 0},
        {QStringLiteral("VRN"), 6, QStringLiteral("VRN250"), 0},
        {QStringLiteral("DEPOKODU"), 5, QStringLiteral("DEPOK"), 0},
        {QStringLiteral("vrn-i"), 12, QStringLiteral("VRN-I250305"), 1},  // the plain capital I
        {QString(), 8, QStringLiteral("250305"), 2},
        {QStringLiteral("ŞİŞ"), 9, QStringLiteral("ŞİŞ250305"), 0},     // counted in characters
    };
    for (const auto& c : cases) {
        const QString number = BarcodeService::generate_unique_barcode(c.prefix, c.length);
        EXPECT_EQ(number.size(), c.head.size() + c.random_digits) << number.toStdString();
        EXPECT_TRUE(number.startsWith(c.head)) << number.toStdString();
        for (const QChar digit : number.mid(c.head.size())) EXPECT_TRUE(digit.isDigit()) << number.toStdString();
    }
    EXPECT_EQ(BarcodeService::generate_unique_barcode().left(9), QStringLiteral("VRN250305"));

    // Without the date the digits follow the prefix directly.
    QRandomGenerator random(3), expected(3);
    QString digits;
    // One bounded(10) for each digit, in order from left to right. The service has to draw in the
    // same way; fetching several digits at once would give other numbers from the same seed.
    // Without the date, 12 - 3 = 9 digits are needed.
    for (int i = 0; i < 9; ++i) digits += QChar(u'0' + char16_t(expected.bounded(10)));
    EXPECT_EQ(BarcodeService::generate_unique_barcode(QStringLiteral("vrn"), 12, false, random), "VRN" + digits);
    EXPECT_TRUE(BarcodeService::generate_unique_barcode(QStringLiteral("VRN"), 12, true).startsWith("VRN250305"));
}

TEST(BarcodeNumber, TheRandomDigitsComeFromTheGivenSourceAndCoverAllTen) {
    const varnolek::testing::FixedClock clock(varnolek::utils::LocalDateTime(2026, 12, 18));
    QRandomGenerator first(42), second(42), expected(42);
    const QString a = BarcodeService::generate_unique_barcode(QStringLiteral("VRN"), 40, first);
    const QString b = BarcodeService::generate_unique_barcode(QStringLiteral("VRN"), 40, second);
    EXPECT_EQ(a, b);
    QString digits;
    // Prefix and date take 9 of the 40 characters, which leaves 31 digits.
    for (int i = 0; i < 31; ++i) digits += QChar(u'0' + char16_t(expected.bounded(10)));
    EXPECT_EQ(a, QStringLiteral("VRN261218") + digits);

    std::set<QChar> seen;
    QRandomGenerator random(7);
    // "X" and the date are 7 characters, so each number of 12 adds 5 digits, 1000 in all. The seed
    // is fixed, so the outcome is the same in every run.
    for (int i = 0; i < 200; ++i)
        for (const QChar c : BarcodeService::generate_unique_barcode(QStringLiteral("X"), 12, random).mid(7))
            seen.insert(c);
    EXPECT_EQ(seen.size(), 10u);
}

namespace {

// The smallest rectangle around all dark pixels of the area, null when there are none. The limit
// of 160 is high enough to catch the grey subtitle, whose darkest pixels lie between 0x80 and
// 0x90, and not just black. The area must lie within the image.
QRect ink(const QImage& image, QRect area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

TEST(SingleLabel, TheBarcodeSitsUnderTheTextLines) {
    const BarcodeService service;
    // A missing subtitle and an empty one leave the barcode at 40. A single blank counts as a
    // subtitle and moves it to 60, although nothing of it is seen: the text is not trimmed.
    const struct {
        std::optional<QString> subtitle;
        int barcode_top;
    } cases[] = {{std::nullopt, 40}, {QString(), 40}, {QStringLiteral("S/N: T-1234"), 60}, {QStringLiteral(" "), 60}};
    for (const auto& c : cases) {
        const QByteArray png = service.generate_label(QStringLiteral("VRN2512181"), QStringLiteral("Tabanca"),
                                                      {.subtitle = c.subtitle, .barcode_type = QStringLiteral("qrcode")});
        const auto header = png_header(png);
        EXPECT_EQ(header.color_type, 2);
        EXPECT_EQ(header.bit_depth, 8);
        EXPECT_FALSE(header.dpi);
        const QImage label = png_image(png);
        ASSERT_EQ(label.size(), QSize(400, 200));
        // The code is 120 pixels wide and centred: (400 - 120) / 2 = 140.
        const QRect qr(140, c.barcode_top, 120, 120);
        EXPECT_EQ(decode(label, BarcodeFormat::QRCode, qr), QStringLiteral("VRN2512181"));
        // Searches everything below the text, leaving out the frame at the edge, and expects the
        // ink inside the code's square; anything drawn beside or below it would fail.
        EXPECT_TRUE(qr.contains(ink(label, QRect(1, c.barcode_top, 398, 198 - c.barcode_top))));
    }
    // The grey subtitle sits between the title and the barcode.
    const QImage with_subtitle = png_image(service.generate_label(QStringLiteral("A1"), QStringLiteral("Tabanca"),
                                                                  {.subtitle = QStringLiteral("S/N: 77")}));
    // Rows 35 to 54, above the barcode that starts at 60 once there is a subtitle.
    const QRect subtitle = ink(with_subtitle, QRect(1, 35, 398, 20));
    ASSERT_FALSE(subtitle.isNull());
    QRgb darkest = qRgb(255, 255, 255);  // anti-aliased text is never darker than its own colour
    for (int y = subtitle.top(); y <= subtitle.bottom(); ++y)
        for (int x = subtitle.left(); x <= subtitle.right(); ++x)
            if (qGray(with_subtitle.pixel(x, y)) < qGray(darkest)) darkest = with_subtitle.pixel(x, y);
    // A scalable face may cover no pixel fully, so its darkest pixel is a shade lighter than the colour.
    EXPECT_TRUE(qRed(darkest) == qGreen(darkest) && qGreen(darkest) == qBlue(darkest)) << std::hex << darkest;
    EXPECT_GE(qGray(darkest), 0x80);
    EXPECT_LE(qGray(darkest), 0x90);

    // A Code 128 picture larger than the area is squeezed into it: 20 pixels at each side, 15 below.
    const QImage bars = png_image(service.generate_label(QStringLiteral("VRN2512181"), QStringLiteral("Tabanca")));
    // The area is 400 - 2 × 20 = 360 wide and 200 - 40 - 15 = 145 high. The search covers the
    // whole inside of the frame below row 40, so bars that stick out are found.
    EXPECT_TRUE(QRect(20, 40, 360, 145).contains(ink(bars, QRect(1, 40, 398, 158))));
    EXPECT_EQ(decode(bars, BarcodeFormat::Code128), QStringLiteral("VRN2512181"));
    // Any other type text is Code 128 too.
    const QImage upper = png_image(service.generate_label(QStringLiteral("VRN1"), QStringLiteral("T"), {.barcode_type = QStringLiteral("QRCODE")}));
    EXPECT_EQ(decode(upper, BarcodeFormat::Code128), QStringLiteral("VRN1"));
}

// With a subtitle, 100 - 60 - 15 = 25 rows remain for the barcode. The QR code keeps its 120
// columns, centred from 40, and is flattened to those rows; the bars get 200 - 40 = 160 columns.
// Just the position is checked here, and neither picture is decoded.
TEST(SingleLabel, TheSmallestLabelSqueezesTheBarcodeOnBothAxes) {
    const BarcodeService service;
    const QImage qr = png_image(service.generate_label(QStringLiteral("VRN1"), QStringLiteral("Tabanca"),
                                                       {.subtitle = QStringLiteral("S/N: 1"), .barcode_type = QStringLiteral("qrcode"), .width = 200, .height = 100}));
    EXPECT_TRUE(QRect(40, 60, 120, 25).contains(ink(qr, QRect(1, 60, 198, 38))));
    const QImage bars = png_image(service.generate_label(QStringLiteral("VRN1"), QStringLiteral("Tabanca"),
                                                         {.subtitle = QStringLiteral("S/N: 1"), .width = 200, .height = 100}));
    EXPECT_TRUE(QRect(20, 60, 160, 25).contains(ink(bars, QRect(1, 60, 198, 38))));
}

TEST(SingleLabel, TheBlackFrameIsTheOutermostRingAndALongTitleIsCutAtBothEdges) {
    const BarcodeService service;
    const QImage label = png_image(service.generate_label(QStringLiteral("A1"), QStringLiteral("Çok uzun başlık ").repeated(12)));
    for (int x = 0; x < 400; ++x) {
        ASSERT_EQ(label.pixel(x, 0), qRgb(0, 0, 0));
        ASSERT_EQ(label.pixel(x, 199), qRgb(0, 0, 0));
    }
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(label.pixel(0, y), qRgb(0, 0, 0));
        ASSERT_EQ(label.pixel(399, y), qRgb(0, 0, 0));
    }
    // White directly inside the corner: the frame is exactly one pixel wide.
    EXPECT_EQ(label.pixel(1, 1), qRgb(255, 255, 255));
    // Strips of five pixels just inside the frame. Ink on both sides shows that the title is
    // centred and runs out at either edge; a shortened or left-aligned one would miss at least one
    // of them.
    EXPECT_FALSE(ink(label, QRect(1, 10, 5, 20)).isNull());
    EXPECT_FALSE(ink(label, QRect(394, 10, 5, 20)).isNull());
}

TEST(SingleLabel, FailuresCarryTheLabelPrefixBeforeTheBarcodeOnes) {
    QTemporaryDir temp;
    const BarcodeService service(temp.path());
    // The first three leave the barcode an area of exactly nothing: 40 - 2 × 20 = 0 wide, 55 - 40
    // - 15 = 0 high, and with a subtitle 75 - 60 - 15 = 0. The last two fail inside the barcode
    // itself, so its prefix follows the label's.
    const struct {
        QString data;
        varnolek::services::LabelOptions options;
        QString prefix;
    } cases[] = {
        {QStringLiteral("A1"), {.width = 40}, QStringLiteral("Etiket oluşturulamadı: ")},
        {QStringLiteral("A1"), {.height = 55}, QStringLiteral("Etiket oluşturulamadı: ")},
        {QStringLiteral("A1"), {.subtitle = QStringLiteral("x"), .height = 75}, QStringLiteral("Etiket oluşturulamadı: ")},
        {QStringLiteral("A1"), {.width = 0, .height = 0}, QStringLiteral("Etiket oluşturulamadı: ")},
        {QStringLiteral("ŞİŞ"), {}, QStringLiteral("Etiket oluşturulamadı: Barkod oluşturulamadı: ")},
        {repeated(QStringLiteral("ab"), 2400), {.barcode_type = QStringLiteral("qrcode")},
         QStringLiteral("Etiket oluşturulamadı: QR kod oluşturulamadı: ")},
    };
    for (const auto& c : cases) {
        const QString message = refusal_of([&] { service.generate_label(c.data, QStringLiteral("T"), c.options); });
        EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
        // Something has to follow the prefix; a message without a cause would not help the user.
        EXPECT_GT(message.size(), c.prefix.size());
    }
    // A barcode's failure is logged by the barcode service, then by the label.
    {
        LogCapture logs;
        const QString message = refusal_of([&] { service.generate_label(QStringLiteral("Ç1"), QStringLiteral("T")); });
        const QString cause = message.mid(QStringLiteral("Etiket oluşturulamadı: Barkod oluşturulamadı: ").size());
        // The order counts: the inner failure is logged first, and the label's entry then repeats
        // the barcode's whole message, prefix included.
        EXPECT_EQ(logs.messages(LogLevel::Error),
                  (QStringList{QStringLiteral("Barcode generation failed: ") + cause,
                               QStringLiteral("Label generation failed: Barkod oluşturulamadı: ") + cause}));
    }
    // One pixel more and the barcode fits; the service writes no file even with a folder.
    EXPECT_FALSE(service.generate_label(QStringLiteral("A1"), QStringLiteral("T"), {.subtitle = QStringLiteral("x"), .height = 76}).isEmpty());
    // The folder given to the constructor serves single pictures; labels come back as bytes alone.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

TEST(LabelGrid, LabelsFillTheGridRowByRow) {
    const BarcodeService service;
    const QImage sheet = png_image(service.generate_batch_labels(
        {{QStringLiteral("A1"), QStringLiteral("Bir"), std::nullopt},
         {QStringLiteral("B2"), QStringLiteral("İki"), QStringLiteral("alt")},
         {QStringLiteral("C3"), QStringLiteral("Üç"), QString()}},
        {.barcode_type = QStringLiteral("qrcode")}));
    // Three labels at the default of two per row make two rows: 2 × 400 + 3 × 10 = 830 wide and 2
    // × 200 + 3 × 10 = 430 high, with the margin between the labels as well as around them.
    ASSERT_EQ(sheet.size(), QSize(830, 430));
    const struct {
        QPoint at;
        QString barcode;
        // Where the code starts within its label: 60 for the one item with a subtitle and 40 for
        // those with none or an empty one, as on a single label.
        int qr_top;
    } cells[] = {{{10, 10}, "A1", 40}, {{420, 10}, "B2", 60}, {{10, 220}, "C3", 40}};
    for (const auto& c : cells) {
        // The two opposite corners of the frame fix both position and size of the label. The
        // second column starts at 10 + 400 + 10 = 420, the second row at 10 + 200 + 10 = 220.
        EXPECT_EQ(sheet.pixel(c.at), qRgb(0, 0, 0));
        EXPECT_EQ(sheet.pixel(c.at + QPoint(399, 199)), qRgb(0, 0, 0));
        EXPECT_EQ(decode(sheet, BarcodeFormat::QRCode, QRect(c.at + QPoint(140, c.qr_top), QSize(120, 120))), c.barcode);
    }
    // The fourth place has no item and stays blank, without even a frame.
    EXPECT_TRUE(ink(sheet, QRect(420, 220, 400, 200)).isNull());
    EXPECT_TRUE(ink(sheet, QRect(0, 0, 830, 10)).isNull());

    const QImage column = png_image(service.generate_batch_labels(
        {{QStringLiteral("A1"), QStringLiteral("Bir")}, {QStringLiteral("B2"), QStringLiteral("İki")}},
        {.labels_per_row = 1, .margin = 0}));
    // Without a margin the labels touch and the sheet is exactly two labels high.
    EXPECT_EQ(column.size(), QSize(400, 400));
    EXPECT_EQ(column.pixel(5, 199), qRgb(0, 0, 0));  // two frames meet in a line two pixels wide
    EXPECT_EQ(column.pixel(5, 200), qRgb(0, 0, 0));
}

TEST(LabelGrid, OneBadItemOrABadGridFailsTheWholeSheet) {
    const BarcodeService service;
    const std::vector<BatchLabelItem> good{{QStringLiteral("A1"), QStringLiteral("Bir")}};
    // The width of a sheet is columns × (label + margin) + margin. For 65536 columns of 65526 + 10
    // that is 2^32 + 10, which would wrap round to 10 pixels in 32 bits. In the last case the
    // first item is good, yet no sheet comes back: one bad item is enough.
    const struct {
        std::vector<BatchLabelItem> items;
        varnolek::services::BatchLabelOptions options;
        QString message_start;
    } cases[] = {
        {{}, {}, QStringLiteral("Toplu etiket oluşturulamadı: No items provided")},
        {good, {.labels_per_row = 0}, QStringLiteral("Toplu etiket oluşturulamadı: ")},
        {good, {.label_width = 30}, QStringLiteral("Toplu etiket oluşturulamadı: Etiket oluşturulamadı: ")},
        // A grid wider than any picture can be, whose width would wrap round to a few pixels.
        {good, {.labels_per_row = 65536, .label_width = 65526, .margin = 10}, QStringLiteral("Toplu etiket oluşturulamadı: ")},
        {{good[0], good[0]}, {.labels_per_row = 2147483647}, QStringLiteral("Toplu etiket oluşturulamadı: ")},
        {{{QStringLiteral("A1"), QStringLiteral("Bir")}, {QStringLiteral("Ş2"), QStringLiteral("İki")}},
         {},
         QStringLiteral("Toplu etiket oluşturulamadı: Etiket oluşturulamadı: Barkod oluşturulamadı: ")},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        const QString message = refusal_of([&] { service.generate_batch_labels(c.items, c.options); });
        EXPECT_TRUE(message.startsWith(c.message_start)) << message.toStdString();
        const QStringList errors = logs.messages(LogLevel::Error);
        ASSERT_FALSE(errors.isEmpty());
        // Only the last error is compared, because a failure inside a label or barcode logs its
        // own entries before the sheet adds this one.
        EXPECT_EQ(errors.last(), QStringLiteral("Batch label generation failed: ") +
                                     message.mid(QStringLiteral("Toplu etiket oluşturulamadı: ").size()));
    }
}
