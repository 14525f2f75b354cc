// Part of orvutil.h; include that header, not this one.
#pragma once
