#include "RefreshCore.h"
