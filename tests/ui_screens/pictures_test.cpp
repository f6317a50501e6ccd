// What the program draws, seen closely: pictures made at the screen's own pixels at Windows' 125 %
// and 150 % display scaling (the personnel photo, the label sheet preview, the single barcode,
// the sign-in and splash logos), and a keyboard focus mark that shows on every kind of control
// and on every ground the program puts one on.
#include "tests/labels/decode.h"
#include "tests/support/other_screen.h"
#include "tests/ui_screens/program_windows.h"

#include "varnolek/constants.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/sharp_picture.h"
#include "varnolek/ui/splash.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace varnolek::testing {
namespace {

double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The contrast of two colours as the accessibility guidelines measure it (1 to 21).
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mean difference of grey levels between `shown` and `expected` where the logo `mask` (drawn
// in the same place) is opaque: inside the shield the logo alone makes the pixels.
double logo_difference(const QImage& shown, const QImage& expected, const QImage& mask) {
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255) continue;
            sum += std::abs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y)));
            ++counted;
        }
    return counted ? sum / counted : 1e9;
}

// `logo` drawn as a painter draws it at `at` (logical pixels) on a device of `size` device pixels
// at `ratio`, over black.
QImage drawn(const QImage& logo, QPointF at, QSize size, qreal ratio) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(ratio);
    QPainter painter(&canvas);
    painter.drawImage(at, logo);
    return canvas;
}

class SharpPictures : public ProgramWindows, public ::testing::WithParamInterface<ScreenSpec> {
protected:
    qreal ratio() const { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

    // The logo of `widget` (drawn `size` logical pixels wide at `top`, centred across `width`) is
    // made at the screen's pixels: it matches the logo drawn so, and not the logo made at its
    // logical size and stretched by the screen.
    void check_logo(QWidget* widget, int width, int top, int size) {
        const QImage logo(QDir(constants::ICONS_DIR()).filePath(QStringLiteral("logo.png")));
        ASSERT_FALSE(logo.isNull());
        const QImage shown = widget->grab().toImage();
        ASSERT_NEAR(shown.devicePixelRatio(), ratio(), 0.01);
        const QImage sharp = ui::sharp_image(logo, QSize(size, size), ratio());
        const QPointF at((width - sharp.deviceIndependentSize().width()) / 2, top);
        const QImage mask = drawn(sharp, at, shown.size(), ratio());
        const double to_sharp = logo_difference(shown, mask, mask);
        const QImage stretched = logo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const double to_stretched = logo_difference(shown, drawn(stretched, at, shown.size(), ratio()), mask);
        EXPECT_LT(to_sharp, 4.0);
        EXPECT_LT(to_sharp * 2, to_stretched);
    }
};

TEST_P(SharpPictures, PicturesAreMadeAtTheScreensOwnPixels) {
    if (!runs_on(GetParam())) return;
    const qreal r = ratio();
    ASSERT_GT(r, 1.2);

    {
        SCOPED_TRACE("the personnel photo");
        ui::dialogs::PersonnelDialog d(database.session(), admin, photographed.id, false);
        shown(&d, [&](QWidget*) {
            const QPixmap photo = find_member<QLabel>(&d, "_photo_label")->pixmap();
            EXPECT_NEAR(photo.devicePixelRatio(), r, 0.01);
            // 900 × 1200 fitted into the 96 × 116 preview: 87 × 116 pixels as the window counts them.
            EXPECT_NEAR(photo.deviceIndependentSize().height(), 116, 1);
            EXPECT_EQ(photo.height(), std::lround(116 * r));
        });
    }
    const std::vector<services::EquipmentRow> rows = database.session().get_session(
        [&](db::Session& s) { return services::EquipmentService(s, admin).get_all_rows(); });
    {
        SCOPED_TRACE("the label sheet preview");
        ui::dialogs::LabelPrintDialog d(rows);
        d.wait_for_preview();
        shown(&d, [&](QWidget*) {
            const QPixmap sheet = find_member<QLabel>(&d, "_preview_label")->pixmap();
            EXPECT_NEAR(sheet.devicePixelRatio(), r, 0.01);
            // As wide as the preview shows it, at the screen's pixels.
            const int room = find_member<QScrollArea>(&d, "_preview_scroll")->width() - 30;
            EXPECT_NEAR(sheet.deviceIndependentSize().width(), room, 1);
            EXPECT_NEAR(sheet.width(), room * r, 1);
        });
    }
    {
        SCOPED_TRACE("the single barcode");
        ui::dialogs::BarcodeDialog d(rows.front());
        shown(&d, [&](QWidget*) {
            const QPixmap label = find_member<QLabel>(&d, "_preview_label")->pixmap();
            EXPECT_NEAR(label.devicePixelRatio(), r, 0.01);
            EXPECT_EQ(label.size(), QSize(std::lround(400 * r), std::lround(200 * r)));
            EXPECT_EQ(decode(label.toImage(), ZXing::BarcodeFormat::Code128), rows.front().equipment.barcode);
            // What is saved keeps the size chosen.
            EXPECT_EQ(png_image(*d.current_image()).size(), QSize(400, 200));
        });
    }
    {
        SCOPED_TRACE("the sign-in logo");
        ui::LoginDialog d;
        shown(&d, [&](QWidget*) {
            auto* header = d.findChild<ui::HeaderWidget*>();
            ASSERT_NE(header, nullptr);
            check_logo(header, header->width(), 8, 70);
        });
    }
    {
        SCOPED_TRACE("the splash logo");
        ui::SplashScreen splash;
        splash.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
        check_logo(&splash, ui::SplashScreen::WIDTH, 15, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Scaled, SharpPictures, ::testing::Values(SCREEN_1366_AT_125, SCREEN_1920_AT_150),
                         [](const auto& info) { return "at" + std::to_string(std::lround(info.param.scale * 100)); });

// ---- The focus mark ----

// How many pixels of `widget` change, between a picture without the focus and one with it, to a
// colour that stands out from the one before by a contrast of 3 or more. The pictures are taken of
// the window, so that the ground the widget stands on is in them.
int marked_pixels(QWidget* widget, QWidget* elsewhere) {
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    elsewhere->setFocus(Qt::TabFocusReason);
    QTest::qWait(10);
    const QImage before = window->grab(area).toImage();
    widget->setFocus(Qt::TabFocusReason);
    QTest::qWait(10);
    const QImage after = window->grab(area).toImage();
    int marked = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0) ++marked;
    return marked;
}

using FocusMark = ProgramWindows;

TEST_F(FocusMark, ShowsOnEveryKindOfControlAndGround) {
    // The controls as the program makes them, on the ground of a window.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit;
    layout->addWidget(elsewhere);
    struct Control {
        QString what;
        QWidget* widget;
    };
    std::vector<Control> controls;
    const auto add = [&](const QString& what, QWidget* w) {
        layout->addWidget(w);
        controls.push_back({what, w});
    };
    add(QStringLiteral("a plain button"), new QPushButton(QStringLiteral("Ara")));
    auto* primary = new QPushButton(QStringLiteral("+ Yeni Ekipman"));
    primary->setObjectName(QStringLiteral("primaryButton"));
    add(QStringLiteral("the blue button"), primary);
    for (const char* tone : {"primary", "info", "danger", "muted", "neutral", "accent", "attention", "warning", "success",
                             "spreadsheet", "document"}) {
        auto* button = new QPushButton(QStringLiteral("Kaydet"));
        button->setProperty("tone", QString::fromLatin1(tone));
        add(QStringLiteral("a %1 button").arg(QString::fromLatin1(tone)), button);
    }
    add(QStringLiteral("a line edit"), new QLineEdit(QStringLiteral("VRN260305001")));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Tümü"), QStringLiteral("Aktif")});
    add(QStringLiteral("a combo box"), combo);
    auto* date = new QDateEdit(QDate(2026, 3, 5));
    date->setCalendarPopup(true);
    add(QStringLiteral("a date field"), date);
    auto* table = new QTableWidget(3, 3);
    table->setObjectName(QStringLiteral("dataTable"));
    add(QStringLiteral("a list"), table);
    window.show();
    ASSERT_TRUE(activate(&window));

    // The sidebar's buttons, on its dark ground: a page's button, the page shown, sign-out (the
    // window without a user offers the pages that need none: home, reports, settings).
    ui::MainWindow main(load_config());
    main.show();
    ASSERT_TRUE(activate(&main));
    const auto nav = find_all_named<QPushButton>(&main, QStringLiteral("navButton"));
    ASSERT_EQ(nav.size(), 6);
    std::vector<Control> sidebar = {{QStringLiteral("a sidebar button"), nav[4]},
                                    {QStringLiteral("the sidebar button of the page shown"), nav[0]},
                                    {QStringLiteral("sign-out"), find_named<QPushButton>(&main, QStringLiteral("logoutButton"))}};
    ASSERT_TRUE(nav[0]->isChecked());

    for (auto [group, others] : {std::pair{&controls, static_cast<QWidget*>(elsewhere)},
                                 std::pair{&sidebar, static_cast<QWidget*>(nav[5])}}) {
        QWidget* top = others->window();
        ASSERT_TRUE(activate(top));
        for (const Control& c : *group) {
            SCOPED_TRACE(c.what.toStdString());
            // A ring of at least one pixel all round stands out from what was there before.
            const int ring = 2 * (c.widget->width() + c.widget->height());
            EXPECT_GE(marked_pixels(c.widget, others), ring * 8 / 10);
        }
    }
}

}  // namespace
}  // namespace varnolek::testing
