// This connection may use what HTTP offers below it.
#pragma once
#include "host/http/answer.h"
