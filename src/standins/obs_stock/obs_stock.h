#pragma once

// Registration of the module's source types.

void registerImageSource();
void registerTransitions();
