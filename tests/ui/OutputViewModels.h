#pragma once

// The output view models as start-up makes and publishes them, for the QML
// tests of the output views: the AV device manager's requests recorded, the
// live-platform boundary scripted, no speaker to list. Declare it before the
// harness, so that the views go before the view models they bind.

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/OutputFlowVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"

#include "support/QmlHarness.h"
#include "viewmodel/OutputVMSupport.h"
#include "viewmodel/ScriptedLivePlatform.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace tavro::test {

class OutputViewModels
{
public:
    OutputViewModels()
    {
        AudioVM::setOutputDeviceQuery([] { return AudioVM::OutputDevices{}; });
        audio = std::make_unique<AudioVM>();
        // Its queued start-up steps run before the test lists inputs.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(10);
        live = std::make_unique<LiveVM>();
        flow = std::make_unique<OutputFlowVM>(RecordVM::getInstance(), live.get(), VCameraVM::getInstance(),
                                              &global);
    }
    ~OutputViewModels() { AudioVM::setOutputDeviceQuery({}); }

    OutputViewModels(const OutputViewModels &) = delete;
    OutputViewModels &operator=(const OutputViewModels &) = delete;

    // The context properties the output views bind, as main() sets them.
    void publishTo(QmlHarness &harness)
    {
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), &global);
        harness.setContextProperty(QStringLiteral("VXGlobalSignalSlot"), VXGlobalSignalSlot::getInstance());
        harness.setContextProperty(QStringLiteral("outputFlowVM"), flow.get());
        harness.setContextProperty(QStringLiteral("recordVM"), RecordVM::getInstance());
        harness.setContextProperty(QStringLiteral("vCameraVM"), VCameraVM::getInstance());
        harness.setContextProperty(QStringLiteral("liveVM"), live.get());
        harness.setContextProperty(QStringLiteral("audioVM"), audio.get());
    }

    OutputRequestBed bed;
    ScriptedLivePlatform platforms;
    GlobalViewModel global;
    std::unique_ptr<AudioVM> audio;
    std::unique_ptr<LiveVM> live;
    std::unique_ptr<OutputFlowVM> flow;
};

} // namespace tavro::test
