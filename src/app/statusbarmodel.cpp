#include "app/statusbarmodel.h"
