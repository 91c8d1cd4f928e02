#include "FrameReceiverCore.h"
