#pragma once

#include <memory>

// The scene assistant's cloud on loopback for the page screenshots: scene
// details and one script, loaded into the view model before any page is
// shot. Without the test support (a build without tests) there is none,
// and the pages show the view model as it starts.
class SceneAssistantSample
{
public:
    static std::unique_ptr<SceneAssistantSample> start();
    virtual ~SceneAssistantSample() = default;
};
