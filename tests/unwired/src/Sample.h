/*
 * Declares the four integer functions that Sample.cpp defines.
 */
#pragma once
int Twice(int v);
int OnlyTested();
int NeverNamed();
int Allowed();
