#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// The QML side's one view of the signed-in user and of changes to the
// account: mirrors the account manager's user record, runs the profile
// changes with a busy flag and two code countdowns, asks the views for an
// avatar file, and is the single sink of every account failure, which it
// turns into one translation key for the main layout's toast. GUI thread.
class AccountVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn WRITE setIsLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString headimg READ headimg WRITE setHeadimg NOTIFY headimgChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(int gender READ gender WRITE setGender NOTIFY genderChanged)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString gmail READ gmail WRITE setGmail NOTIFY gmailChanged)
    Q_PROPERTY(int authMethod READ authMethod WRITE setAuthMethod NOTIFY authMethodChanged)
    Q_PROPERTY(QStringList hobbies READ hobbies WRITE setHobbies NOTIFY hobbiesChanged)
    Q_PROPERTY(QStringList hobbiesCfg READ hobbiesCfg WRITE setHobbiesCfg NOTIFY hobbiesCfgChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessageKey READ errorMessageKey WRITE setErrorMessageKey NOTIFY errorMessageKeyChanged)
    Q_PROPERTY(bool isProfileUpdating READ isProfileUpdating WRITE setIsProfileUpdating NOTIFY isProfileUpdatingChanged)
    Q_PROPERTY(int identifierSmsCountdown READ identifierSmsCountdown WRITE setIdentifierSmsCountdown NOTIFY identifierSmsCountdownChanged)
    Q_PROPERTY(int passwordSmsCountdown READ passwordSmsCountdown WRITE setPasswordSmsCountdown NOTIFY passwordSmsCountdownChanged)
    // The region does not change while the program runs: read once.
    Q_PROPERTY(bool isDomestic READ isDomestic CONSTANT)
public:
    static AccountVM *getInstance();
    // Drops the view model, its user mirror, error key, countdowns and
    // avatar folder; the next getInstance() makes a new one, which loads the
    // account manager's cached user as at start-up.
    static void resetForTests();

    bool isLoggedIn() const { return m_isLoggedIn; }
    QString userId() const { return m_userId; }
    QString nickname() const { return m_nickname; }
    QString headimg() const { return m_headimg; }
    QString email() const { return m_email; }
    QString phone() const { return m_phone; }
    int gender() const { return m_gender; }
    QString country() const { return m_country; }
    QString gmail() const { return m_gmail; }
    int authMethod() const { return m_authMethod; }
    QStringList hobbies() const { return m_hobbies; }
    QStringList hobbiesCfg() const { return m_hobbiesCfg; }
    QString errorMessage() const { return m_errorMessage; }
    QString errorMessageKey() const { return m_errorMessageKey; }
    bool isProfileUpdating() const { return m_isProfileUpdating; }
    int identifierSmsCountdown() const { return m_identifierSmsCountdown; }
    int passwordSmsCountdown() const { return m_passwordSmsCountdown; }
    // True in the domestic region, false in the global one and without a
    // region.
    bool isDomestic() const;

    void setIsLoggedIn(bool value);
    void setUserId(const QString &value);
    void setNickname(const QString &value);
    void setHeadimg(const QString &value);
    void setEmail(const QString &value);
    void setPhone(const QString &value);
    void setGender(int value);
    void setCountry(const QString &value);
    void setGmail(const QString &value);
    void setAuthMethod(int value);
    void setHobbies(const QStringList &value);
    void setHobbiesCfg(const QStringList &value);
    void setErrorMessage(const QString &value);
    void setErrorMessageKey(const QString &value);
    void setIsProfileUpdating(bool value);
    void setIdentifierSmsCountdown(int value);
    void setPasswordSmsCountdown(int value);

    // The view model's own state changes only through the manager's signals.
    Q_INVOKABLE void logout();
    // Only asks the views for a confirmation: nothing is deleted.
    Q_INVOKABLE void deleteAccount();
    Q_INVOKABLE void refreshProfile();
    Q_INVOKABLE void navigateToLogin();
    // The profile requests: the views check the arguments and keep their
    // buttons off while isProfileUpdating is true.
    Q_INVOKABLE void sendCodeForIdentifierChange(const QString &newValue);
    Q_INVOKABLE void sendCodeForPasswordReset();
    Q_INVOKABLE void changeIdentifier(const QString &newValue, const QString &code);
    Q_INVOKABLE void changePassword(const QString &newPassword, const QString &code);
    Q_INVOKABLE void updateProfile(const QString &username, const QString &headimg, int gender);
    // A local path or a file: URL; the file is sent as it is.
    Q_INVOKABLE void uploadAvatar(const QString &filePath);
    Q_INVOKABLE void selectAndUploadAvatar();
    // The file the views' dialog returned, as a URL; anything but a local
    // file is ignored.
    Q_INVOKABLE void applyAvatarFilePath(const QString &urlString);

signals:
    void isLoggedInChanged(bool value);
    void userIdChanged(const QString &value);
    void nicknameChanged(const QString &value);
    void headimgChanged(const QString &value);
    void emailChanged(const QString &value);
    void phoneChanged(const QString &value);
    void genderChanged(int value);
    void countryChanged(const QString &value);
    void gmailChanged(const QString &value);
    void authMethodChanged(int value);
    void hobbiesChanged(const QStringList &value);
    void hobbiesCfgChanged(const QStringList &value);
    void errorMessageChanged(const QString &value);
    void errorMessageKeyChanged(const QString &value);
    void isProfileUpdatingChanged(bool value);
    void identifierSmsCountdownChanged(int value);
    void passwordSmsCountdownChanged(int value);

    void showLoginPage();
    void accountDeleteConfirm();
    void identifierChangeSucceeded();
    void passwordChangeSucceeded();
    void profileUpdateSucceeded();
    // For a local preview: the chosen file as a file: URL.
    void avatarSelected(const QString &filePath);
    // The views open their file dialog in this folder, a file: URL.
    void sigRequestSelectAvatar(const QString &startDir);

private slots:
    void onUserInfoUpdated(const UserInfo &user);
    void onLogoutCompleted();
    void onAccountDeleted();
    void onStateChanged(AuthState newState, AuthState oldState);

private:
    AccountVM();

    void connectSignals();
    void applyError(const AuthError &error);
    void applyErrorKey(const QString &key);
    void applyUserInfo(const UserInfo &user);
    void clearUserInfo();
    void startIdentifierCountdown();
    void startPasswordCountdown();
    // Clears the last error and sets the busy flag, which the profile
    // service's answer ends.
    void beginProfileRequest();
    // The profile service neither calls nor answers without a user record,
    // which would leave the busy flag on: such a request is refused here.
    bool refuseWithoutUser();

    bool m_isLoggedIn = false;
    QString m_userId;
    QString m_nickname;
    QString m_headimg;
    QString m_email;
    QString m_phone;
    int m_gender = 0;
    QString m_country;
    QString m_gmail;
    int m_authMethod = 0;
    QStringList m_hobbies;
    QStringList m_hobbiesCfg;
    QString m_errorMessage;
    QString m_errorMessageKey;
    bool m_isProfileUpdating = false;
    int m_identifierSmsCountdown = 0;
    int m_passwordSmsCountdown = 0;
    QTimer *m_identifierTimer = nullptr;
    QTimer *m_passwordTimer = nullptr;
    QString m_lastAvatarDir;
};
