/*
 * Gives the abstract power inhibitor its out-of-line virtual destructor.
 */
#include "PowerInhibitor.h"

PowerInhibitor::~PowerInhibitor() = default;
