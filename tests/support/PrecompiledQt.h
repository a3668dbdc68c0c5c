#pragma once
// What nearly every case of the window's test programs includes, parsed once per
// program.
#include "support/Precompiled.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
