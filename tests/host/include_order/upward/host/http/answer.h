// An HTTP header that reaches up into the connections above it.
#pragma once
#include "host/net/connection.h"
