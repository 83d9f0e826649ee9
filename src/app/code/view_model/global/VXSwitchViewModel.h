/*
 * Holds two booleans for QML, readable as the properties isAutoMode_ and isDarkMode_ and writable
 * through them or through the invokable setters.
 */
#pragma once

#include <QObject>

// Two independent switches for the component gallery's switch page; nothing
// else reads them.
class VXSwitchViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAutoMode_ READ isAutoMode WRITE setIsAutoMode NOTIFY sigIsAutoModeChanged)
    Q_PROPERTY(bool isDarkMode_ READ isDarkMode WRITE setIsDarkMode NOTIFY sigIsDarkModeChanged)
public:
    explicit VXSwitchViewModel(QObject *parent = nullptr);

    bool isAutoMode() const { return isAutoMode_; }
    bool isDarkMode() const { return isDarkMode_; }
    Q_INVOKABLE void setIsAutoMode(bool value);
    Q_INVOKABLE void setIsDarkMode(bool value);

signals:
    void sigIsAutoModeChanged();
    void sigIsDarkModeChanged();

private:
    // Both start false, so both switches show off until QML writes them.
    bool isAutoMode_ = false;
    bool isDarkMode_ = false;
};
