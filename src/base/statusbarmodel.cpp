#include "base/statusbarmodel.h"
