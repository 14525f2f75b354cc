// Result codes of the two-dimensional engine, shared by its entry points and
// the encoders (which hold no windows and need no platform header).
#pragma once

enum {
    BC2D_OK = 0,
    BC2D_ERR_LENGTH = 1,
    BC2D_ERR_PARAMS = 2,
    BC2D_ERR_CHAR = 4,
    BC2D_ERR_CREATE = 6,
    BC2D_ERR_DC = 8,
    BC2D_ERR_TYPE = 9,  // also data of length 0
};
