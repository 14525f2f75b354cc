/*
 * Holds the number under which the program loads its picture.
 */
#pragma once
#define IDB_TESTPAGE 100
