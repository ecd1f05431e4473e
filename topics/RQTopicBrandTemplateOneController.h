#pragma once

#include "topics/RQTopicCustomViewController.h"

// The name under which routers ask for a brand of template one; its factory
// (RQTopicCustomViewController::brandOneVCWithBrandModel) answers a plain
// RQTopicCustomViewController of brand type 1.
class RQTopicBrandTemplateOneController : public RQTopicCustomViewController {};
