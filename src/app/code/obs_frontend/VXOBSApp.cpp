/*
 * Construction only sets up the QObject; destruction releases the front end's engine references
 * and closes its configuration files.
 */
#include "VXOBSApp.h"

VXOBSApp::VXOBSApp(QObject *parent)
    : QObject(parent)
{
    // Touches neither the engine nor any file.
}

VXOBSApp::~VXOBSApp()
{
    for (obs_data_t *data : collectionDataObjects)
        obs_data_release(data);
    collectionDataObjects.clear();
    obs_weak_source_release(programSceneWeak);
    programSceneWeak = nullptr;
    // Each canvas is taken out of the engine before its reference is dropped, and its slot is
    // nulled.
    for (obs_canvas_t *&canvas : canvases) {
        obs_canvas_remove(canvas);
        obs_canvas_release(canvas);
        canvas = nullptr;
    }
    canvases.clear();
    collectionSources.clear();
    sceneCollections.clear();
    obs_data_release(collectionModules);
    collectionModules = nullptr;
    profiles.clear();
    // Every configuration pointer is nulled right after closing.
    config_close(basicIni);
    basicIni = nullptr;
    config_close(userIni);
    userIni = nullptr;
    config_close(globalIni);
    globalIni = nullptr;
    engineLocale.clear();
    if (engineLogFile.is_open())
        engineLogFile.close();
    userIniDir.clear();
    sceneCollectionsDir.clear();
    profilesDir.clear();
}
