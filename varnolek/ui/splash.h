// The start-up splash: logo, name, a thin progress bar and the current step, painted by itself.
#pragma once

#include <QSplashScreen>
#include <QString>

namespace varnolek::ui {

// The maker's web address, shown in the splash and login footers.
inline constexpr const char* MAKER_WEB_ADDRESS = "www.varnolek.com.tr";
// One line saying what the program is, under the product name.
QString product_subtitle();

class SplashScreen : public QSplashScreen {
    Q_OBJECT

public:
    static constexpr int WIDTH = 500;
    static constexpr int HEIGHT = 300;

    explicit SplashScreen(QWidget* parent = nullptr);

    // Each setter repaints at once: the start-up works on the GUI thread before any event loop runs.
    void set_message(const QString& message);
    void set_progress(int progress);

    const QString& message() const { return _message; }
    int progress() const { return _progress; }
    // The footer line: "v" + version + "  |  Morvantis Yazılım  |  " + web address.
    static QString footer_text();

protected:
    void drawContents(QPainter* painter) override;

private:
    QString _message;
    int _progress = 0;
};

}  // namespace varnolek::ui
