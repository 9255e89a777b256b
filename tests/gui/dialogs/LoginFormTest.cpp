/*
 * Checks that the login dialog shows the account it is given rather than the stored one, with
 * "save password" preset. Answer must return the typed password and the changed save choice.
 */
#include "SettingsWindowsFixture.h"
#include "gui/dialogs/frmLogin.h"
#include "settings/uSiteAccount.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace quillora {
namespace {

class LoginFormTest : public test::SettingsWindowsFixture {};

TEST_F(LoginFormTest, ShowsTheAccountItIsGivenAndAnswersWhatIsTyped) {
    SaveSiteAccount("DemoTube", {"stored-user", "stored-password"}); // the run decides what is shown
    TLoginForm form("DemoTube", TSiteAccount{"bob", ""}, nullptr);
    EXPECT_EQ(form.edUsername()->text(), "bob");
    EXPECT_EQ(form.edPassword()->text(), "");
    EXPECT_TRUE(form.cbSavePassword()->isChecked());

    QTest::keyClicks(form.edPassword(), "secret");
    // The click unchecks "save password", so Save comes back false.
    QTest::mouseClick(form.cbSavePassword(), Qt::LeftButton);
    const TLoginAnswer answer = form.Answer();
    EXPECT_EQ(answer.Account, (TSiteAccount{"bob", "secret"}));
    EXPECT_FALSE(answer.Save);
}

} // namespace
} // namespace quillora
