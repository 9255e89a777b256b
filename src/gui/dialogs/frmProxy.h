#pragma once

#include "gui/components/uQtMainThread.h"
#include "http/uConnectionTest.h"
#include "settings/uProxyModel.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillora {

// The connection settings: direct, or a manual HTTP proxy with an optional login. Every change is in
// force at once, so that Test connection tries what is typed; the Options dialog's OK stores it.
class TProxyForm : public QDialog {
    Q_OBJECT
public:
    // Test connection fetches `testAddress`.
    explicit TProxyForm(QWidget* owner, std::string testAddress = kTestConnectionAddress);
    // Ends a connection test still running.
    ~TProxyForm() override;

    QGroupBox* gbMain() const { return FMain; }
    QRadioButton* rbDirect() const { return FDirect; }
    QRadioButton* rbUseProxy() const { return FUseProxy; }
    QLineEdit* edtHost() const { return FHost; }
    QLineEdit* edtPort() const { return FPort; }
    QCheckBox* cbAuth() const { return FAuth; }
    QLineEdit* edtUser() const { return FUser; }
    QLineEdit* edtPassword() const { return FPassword; }
    QPushButton* btnTestConnection() const { return FTestConnection; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancel; }
    bool Testing() const { return FTest != nullptr; }

    // Applies the fields; closes only when the port is a number.
    void accept() override;
    // A connection test still running is broken off first.
    void done(int result) override;

private:
    void ShowSettings();
    void UseProxyClicked();
    void AuthClicked();
    bool ApplyFields();
    void StartTest();
    void TestFinished(bool connected);
    void EndTest();
    void EnableTestControls(bool on);

    QGroupBox* FMain;
    QRadioButton* FDirect;
    QRadioButton* FUseProxy;
    QLabel* FHostLabel;
    QLineEdit* FHost;
    QLabel* FPortLabel;
    QLineEdit* FPort;
    QCheckBox* FAuth;
    QLabel* FUserLabel;
    QLineEdit* FUser;
    QLabel* FPasswordLabel;
    QLineEdit* FPassword;
    QPushButton* FTestConnection;
    QPushButton* FOK;
    QPushButton* FCancel;

    // While the fields are filled, their change handlers apply nothing.
    bool FFilling = false;
    const std::string FTestAddress;
    TQtMainThread FMainThread;
    std::unique_ptr<TConnectionTest> FTest;
};

} // namespace quillora
