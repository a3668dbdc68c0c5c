#include "Sample.h"

int main() { return Twice(0); }
