// The first-run wizard: organisation and first administrator, handed over in one map.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVariantMap>
#include <QWizard>
#include <QWizardPage>

#include <optional>

namespace varnolek::ui {

// The first administrator's entries against the account rules: the message of the first rule
// that fails, or no value when all hold. Lengths count code points; character classes follow
// the Unicode character database (Turkish letters count as letters, İ as upper case, ı as lower).
std::optional<QString> check_admin_account(const QString& username, const QString& password,
                                           const QString& password_confirm);

class WelcomePage : public QWizardPage {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
};

class OrganizationPage : public QWizardPage {
    Q_OBJECT
public:
    explicit OrganizationPage(QWidget* parent = nullptr);

private:
    QLineEdit* _org_name_input = nullptr;
    QLineEdit* _org_unit_input = nullptr;
};

class AdminAccountPage : public QWizardPage {
    Q_OBJECT
public:
    explicit AdminAccountPage(QWidget* parent = nullptr);
    bool validatePage() override;

private:
    void _show_error(const QString& message);

    QLineEdit* _fullname_input = nullptr;
    QLineEdit* _username_input = nullptr;
    QLineEdit* _password_input = nullptr;
    QLineEdit* _password_confirm_input = nullptr;
    QLabel* _error_label = nullptr;
};

class CompletionPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CompletionPage(QWidget* parent = nullptr);
};

class SetupWizard : public QWizard {
    Q_OBJECT

public:
    explicit SetupWizard(QWidget* parent = nullptr);

    // The five entries exactly as typed: "org_name", "org_unit", "admin_username",
    // "admin_password", "admin_fullname".
    QVariantMap setup_data() const;

    // Called by a receiver of setup_completed whose work failed. An error cannot travel back
    // through a Qt signal, so the receiver reports it here: accept() then shows
    // "Kurulum başarısız:" with the error and keeps the wizard open on its last page.
    void fail_setup(const QString& error_text);

    // Emits setup_completed and closes as accepted only when no receiver reported a failure.
    void accept() override;

Q_SIGNALS:
    void setup_completed(const QVariantMap& setup_data);

private:
    void _setup_wizard();
    void _add_pages();

    std::optional<QString> _failure;
};

}  // namespace varnolek::ui
