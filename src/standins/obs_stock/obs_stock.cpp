// The engine's module interface of obs_stock: the picture source and the two
// transitions the program creates by their ids. Debian's libobs ships no
// modules of its own, and the system's plug-in folder is never searched.

#include "obs_stock.h"

#include <obs-module.h>

MODULE_EXPORT const char *obs_module_description(void);
const char *obs_module_description(void)
{
    return "TAVRO STUDIO stock pictures and transitions";
}

bool obs_module_load(void)
{
    registerImageSource();
    registerTransitions();
    return true;
}
