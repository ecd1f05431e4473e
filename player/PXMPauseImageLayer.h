#pragma once

#include "player/PXMImageLayer.h"

// The image layer of the pause indicator: paints its image scaled into its bounds.
class PXMPauseImageLayer : public PXMImageLayer {};
