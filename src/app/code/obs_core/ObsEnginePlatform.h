#pragma once

// The media engine (libobs) on this desktop: its windowing platform and the
// program's own module folder.

#include <obs.h>

#include <string>

// Called right before obs_startup. Selects OpenGL through EGL on X11 and
// hands the engine an X connection of its own, opened from DISPLAY and kept
// for the life of the process (later calls reuse it). Without a display it
// writes one critical line and returns false: the engine must not start then.
bool prepareEnginePlatform();

// The program's module folder, "obs-plugins" beside the executable, and the
// data-folder pattern of its modules, "data/obs-plugins/%module%" beside it.
std::string programModuleFolder();
std::string programModuleDataPattern();

// Opens and initialises every module of the program's folder, and only
// those: the system's plug-in folder, which libobs would also search, holds
// other programs' modules (some built on Qt 5, which must never load into
// this process). Fills `failures` the way obs_load_all_modules2 does (free
// it with obs_module_failure_info_free); may be null.
void loadProgramModules(obs_module_failure_info *failures);

// The same for one folder: every "<name>.so" in `binaryFolder`, in name
// order, with its data folder from `dataPattern` ("%module%" is replaced by
// the name). A library without the module interface is skipped; a module
// that fails to open or to initialise is recorded as failed.
void loadModulesFromFolder(const std::string &binaryFolder, const std::string &dataPattern,
                           obs_module_failure_info *failures);
