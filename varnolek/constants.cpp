#include "varnolek/constants.h"
