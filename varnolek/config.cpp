#include "varnolek/config.h"
