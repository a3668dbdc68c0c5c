/*
 * Defines four small functions; only Twice reads its input, doubling it.
 */
#include "Sample.h"

int Twice(int v) { return 2 * v; }
int OnlyTested() { return 1; }
int NeverNamed() { return 2; }
int Allowed() { return 3; }
