#include <gtest/gtest.h>
#include "Barcode1D.h"
