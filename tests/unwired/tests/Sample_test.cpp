/*
 * Check calls OnlyTested and hands back its answer, 1.
 */
#include "Sample.h"

int Check() { return OnlyTested(); }
