#include "TraceGeometry.h"
