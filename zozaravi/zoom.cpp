/*
 * The scale variables of the object module.  A program that compiles
 * lib.cpp in supplies its own (its view zoom and its zoom1) instead.
 */
#include "lib.h"

double zoom = 1.0;
double zoom1 = 0;
