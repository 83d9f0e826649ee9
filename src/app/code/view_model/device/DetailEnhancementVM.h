#pragma once

// Switches the controlled camera's HDR and its multi-spectral colour
// restoration. It keeps nothing: the views read the camera's current state
// from its settings record, which the camera's answers update.

#include <QObject>

class DetailEnhancementVM : public QObject
{
    Q_OBJECT

public:
    explicit DetailEnhancementVM(QObject *parent = nullptr);

    Q_INVOKABLE void setMultiSpectral(bool enabled);
    Q_INVOKABLE void setHdr(bool enabled);
};
