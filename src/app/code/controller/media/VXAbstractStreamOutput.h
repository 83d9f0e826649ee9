#pragma once

#include "VXFrame.h"

#include <QObject>

#include <memory>

// Something that plays frames of the media graph on an output device.
class VXAbstractStreamOutput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual void receiveFrame(std::shared_ptr<vx::Frame> frame) = 0;
    virtual void receiveFrameAlt(std::shared_ptr<vx::Frame> frame) = 0;
};
