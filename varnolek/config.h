// The configuration record read from the environment.
#pragma once
