#pragma once

#include "media/media.h"
