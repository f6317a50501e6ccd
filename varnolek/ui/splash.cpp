#include "varnolek/ui/splash.h"

#include "varnolek/constants.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/sharp_picture.h"
#include "varnolek/version.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace varnolek::ui {

QString product_subtitle() { return QStringLiteral("Silah ve Teçhizat Yönetim Sistemi"); }

SplashScreen::SplashScreen(QWidget* parent) : QSplashScreen(QPixmap()) {
    // Qt 6's splash takes no parent in its constructor; the flags below are set again anyway.
    if (parent) setParent(parent);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // Centred in the screen's free area when shown: without a picture of its own the splash
    // would put its top left corner at the screen's centre.
    fit_fixed_size(this, QSize(WIDTH, HEIGHT));
    _message = QStringLiteral("Yükleniyor...");
    _progress = 0;
}

void SplashScreen::set_message(const QString& message) {
    _message = message;
    repaint();
}

void SplashScreen::set_progress(int progress) {
    _progress = std::max(0, std::min(100, progress));
    repaint();
}

QString SplashScreen::footer_text() {
    return QStringLiteral("v") + QString::fromLatin1(version) + QStringLiteral("  |  Morvantis Yazılım  |  ") +
           QString::fromLatin1(MAKER_WEB_ADDRESS);
}

void SplashScreen::drawContents(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient gradient(0, 0, WIDTH, HEIGHT);
    gradient.setColorAt(0, QColor(QString::fromLatin1(constants::PRIMARY_DARK)));
    gradient.setColorAt(1, QColor(QString::fromLatin1(constants::PRIMARY_COLOR)));
    painter->fillRect(rect(), gradient);

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 20));
    painter->drawEllipse(-100, -100, 400, 400);
    painter->drawEllipse(WIDTH - 150, HEIGHT - 150, 300, 300);

    // The logo is optional and probed at every paint, so a file dropped in later shows up.
    const QString logo_path = QDir(constants::ICONS_DIR()).filePath(QStringLiteral("logo.png"));
    if (QFileInfo::exists(logo_path)) {
        const QImage logo(logo_path);
        if (!logo.isNull()) {
            constexpr int logo_size = 100;
            // Made at the screen's own pixels, so that it is sharp at 125 % and 150 % display scaling.
            const QImage scaled = sharp_image(logo, QSize(logo_size, logo_size), devicePixelRatioF());
            painter->drawImage(QPointF((WIDTH - scaled.deviceIndependentSize().width()) / 2, 15), scaled);
        }
    }

    painter->setPen(QColor(QString::fromLatin1(constants::SURFACE_COLOR)));
    painter->setFont(QFont(QStringLiteral("Segoe UI"), 28, QFont::Bold));
    painter->drawText(QRect(0, 120, WIDTH, 50), Qt::AlignCenter, QString::fromUtf8(app_name));

    painter->setPen(QColor(255, 255, 255, 200));
    painter->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    painter->drawText(QRect(0, 168, WIDTH, 30), Qt::AlignCenter, product_subtitle());

    constexpr int bar_x = 50, bar_y = 230, bar_width = WIDTH - 100, bar_height = 4;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 50));
    painter->drawRoundedRect(bar_x, bar_y, bar_width, bar_height, 2, 2);
    if (_progress > 0) {
        const int fill_width = static_cast<int>(static_cast<double>(bar_width) * _progress / 100.0);
        painter->setBrush(QColor(QString::fromLatin1(constants::SURFACE_COLOR)));
        painter->drawRoundedRect(bar_x, bar_y, fill_width, bar_height, 2, 2);
    }

    painter->setPen(QColor(255, 255, 255, 180));
    painter->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    painter->drawText(QRect(0, 245, WIDTH, 25), Qt::AlignCenter, _message);

    painter->setPen(QColor(255, 255, 255, 120));
    painter->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    painter->drawText(QRect(0, HEIGHT - 30, WIDTH, 20), Qt::AlignCenter, footer_text());
}

}  // namespace varnolek::ui
