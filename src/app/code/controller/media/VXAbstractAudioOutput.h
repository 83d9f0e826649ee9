#pragma once

#include "VXAbstractStreamOutput.h"

// An audio output that can be muted. Receiving frames through the slots does
// nothing here; outputs that are fed directly override what they need.
class VXAbstractAudioOutput : public VXAbstractStreamOutput
{
    Q_OBJECT

public:
    using VXAbstractStreamOutput::VXAbstractStreamOutput;

public slots:
    void receiveFrame(std::shared_ptr<vx::Frame>) override {}
    void receiveFrameAlt(std::shared_ptr<vx::Frame>) override {}
    virtual void setMute(bool value) { mute = value; }
    virtual bool isMute() { return mute; }

protected:
    bool mute = false;
};
